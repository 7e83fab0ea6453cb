/*
 * Builds a continuous phase modulator as a chain of blocks: symbol bytes become floats, an
 * interpolating filter spreads each one over the frequency pulse, and a frequency modulator
 * integrates the result into complex samples. The GMSK variant is the same chain with some
 * parameters fixed.
 */
#include "digital_cpmmod_bc.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_types.h>

#include <stdexcept>

namespace {

// Checked before anything is built, so that a refused type leaves nothing.
sx_cpm::cpm_type checked_type(int type)
{
    if (type < 0 || type > 4)
        throw std::invalid_argument("invalid CPM type");
    return static_cast<sx_cpm::cpm_type>(type);
}

} // namespace

digital_cpmmod_bc_sptr digital_make_cpmmod_bc(int type, float h, unsigned samples_per_sym,
                                              unsigned L, double beta)
{
    const sx_cpm::cpm_type t = checked_type(type);
    return std::dynamic_pointer_cast<digital_cpmmod_bc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_cpmmod_bc(t, h, samples_per_sym, L, beta)));
}

// The comma expression runs the type check before the base class is built. It repeats the
// factory's check, which a derived class constructing this one directly does not pass through.
digital_cpmmod_bc::digital_cpmmod_bc(sx_cpm::cpm_type type, float h, unsigned samples_per_sym,
                                     unsigned L, double beta)
    : sx_hier_block2((checked_type(int(type)), "digital_cpmmod_bc"), sx_make_io_signature(1, 1, 1),
                     sx_make_io_signature2(1, 1, sizeof(sx_complex), sizeof(float))),
      d_taps(sx_cpm::phase_response(type, samples_per_sym, L, beta))
{
    // Every shape gives an empty pulse for L 0: the filter would have no taps.
    if (L == 0)
        throw std::invalid_argument("digital_cpmmod_bc: the pulse length L must be at least 1");
    // With scale 1 the byte value is the symbol itself: binary symbols must arrive as -1 and +1,
    // since a 0 byte produces no frequency deviation.
    d_char_to_float = sx_make_char_to_float(1, 1.0f);
    d_pulse_shaper = sx_make_interp_fir_filter_fff(samples_per_sym, d_taps);
    // If the taps add up to 1, a symbol of +1 turns the phase by h * pi in total, a quarter turn
    // for h 0.5.
    d_fm = sx_make_frequency_modulator_fc(double(h) * 3.141592653589793);

    connect(self(), 0, d_char_to_float, 0);
    connect(d_char_to_float, 0, d_pulse_shaper, 0);
    connect(d_pulse_shaper, 0, d_fm, 0);
    connect(d_fm, 0, self(), 0);
}

digital_cpmmod_bc::~digital_cpmmod_bc() = default;

digital_gmskmod_bc_sptr digital_make_gmskmod_bc(unsigned samples_per_sym, double bt, unsigned L)
{
    return std::dynamic_pointer_cast<digital_gmskmod_bc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_gmskmod_bc(samples_per_sym, bt, L)));
}

// Fixes the Gaussian pulse and h at 0.5; bt goes in as beta, after L, so the last two arguments
// swap places.
digital_gmskmod_bc::digital_gmskmod_bc(unsigned samples_per_sym, double bt, unsigned L)
    : digital_cpmmod_bc(sx_cpm::CPM_GAUSSIAN, 0.5f, samples_per_sym, L, bt)
{
}

digital_gmskmod_bc::~digital_gmskmod_bc() = default;
