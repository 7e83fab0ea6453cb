/*
 * Turns symbol bytes into a complex tone that steps its phase up or down by a fixed amount per
 * sample. The constructor derives the step, and work carries the phase from sample to sample and,
 * through d_phase, from call to call.
 */
#include "sx_cpfsk_bc.h"

#include <phase_fold.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

sx_cpfsk_bc_sptr sx_make_cpfsk_bc(float k, float amplitude, int samples_per_symbol)
{
    return std::dynamic_pointer_cast<sx_cpfsk_bc>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_cpfsk_bc(k, amplitude, samples_per_symbol)));
}

// With k = 0.5 and 4 samples per symbol the step is pi / 8, so a symbol turns the phase by pi / 2
// in all.
sx_cpfsk_bc::sx_cpfsk_bc(float k, float amplitude, int samples_per_symbol)
    : sx_sync_interpolator("cpfsk_bc", sx_make_io_signature(1, 1, sizeof(char)),
                           sx_make_io_signature(1, 1, sizeof(sx_complex)),
                           unsigned(samples_per_symbol)),
      d_samples_per_sym(samples_per_symbol),
      d_freq(float(double(k) * 3.141592653589793 / double(samples_per_symbol))), d_ampl(amplitude),
      d_phase(0)
{
}

int sx_cpfsk_bc::work(int noutput_items, std::vector<const void*>& input_items,
                      std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    // The count must be a multiple of d_samples_per_sym, because only whole symbols are written
    // while the full count is returned.
    const int nsymbols = noutput_items / d_samples_per_sym;
    float phase = d_phase;
    int j = 0;
    for (int i = 0; i < nsymbols; i++) {
        const float step = in[i] == 1 ? d_freq : -d_freq;
        for (int s = 0; s < d_samples_per_sym; s++) {
            // The phase moves before the sample is made, so the very first output is already one
            // step away from phase 0.
            phase = sigmill::detail::fold_2pi_rounded(phase + step);
            float sn, cs;
            sx_sincosf(phase, &sn, &cs);
            out[j++] = sx_complex(d_ampl * cs, d_ampl * sn);
        }
    }
    d_phase = phase;
    return noutput_items;
}
