/*
 * Recovers symbols from complex samples by interpolating one value per symbol and steering the
 * sampling instant with a timing error. The loop object holds the spacing omega and the fraction
 * mu; general_work feeds it each error and moves on by the whole samples it returns. The last
 * three samples and decisions, and any unfinished step, carry over between calls.
 */
#include "digital_clock_recovery_mm_cc.h"

#include <sx_io_signature.h>
#include <sx_prefs.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <cstdio>

digital_clock_recovery_mm_cc_sptr digital_make_clock_recovery_mm_cc(float omega, float gain_omega,
                                                                    float mu, float gain_mu,
                                                                    float omega_rel)
{
    return std::dynamic_pointer_cast<digital_clock_recovery_mm_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_clock_recovery_mm_cc(omega, gain_omega, mu, gain_mu, omega_rel)));
}

digital_clock_recovery_mm_cc::digital_clock_recovery_mm_cc(float omega, float gain_omega, float mu,
                                                           float gain_mu, float omega_rel)
    : sx_block("clock_recovery_mm_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
               sx_make_io_signature2(1, 2, sizeof(sx_complex), sizeof(float))),
      d_loop("digital_clock_recovery_mm_cc", omega, gain_omega, mu, gain_mu, omega_rel),
      d_seen(d_loop), d_interp(new sxi_mmse_fir_interpolator_cc()),
      d_verbose(sx_prefs::singleton()->get_bool("clock_recovery_mm_cc", "verbose", false)),
      d_p_2T(0), d_p_1T(0), d_p_0T(0), d_c_2T(0), d_c_1T(0), d_c_0T(0), d_skip(0)
{
    // About omega inputs are used for each output.
    set_relative_rate(1.0 / omega);
    set_history(3);
}

digital_clock_recovery_mm_cc::~digital_clock_recovery_mm_cc()
{
    delete d_interp;
}

void digital_clock_recovery_mm_cc::forecast(int noutput_items,
                                            std::vector<int>& ninput_items_required)
{
    const unsigned ntaps = d_interp->ntaps();
    // With omega 4, 8 taps, 100 outputs and no skip this asks for 400 + 8 + 16 = 424 inputs. The
    // last terms match the margin general_work holds back, plus the samples it must first pass
    // over.
    const int n =
        static_cast<int>(std::ceil(noutput_items * d_loop.omega + float(ntaps))) + 16 + d_skip;
    for (int& r : ninput_items_required)
        r = n;
}

int digital_clock_recovery_mm_cc::general_work(int noutput_items, std::vector<int>& ninput_items,
                                               std::vector<const void*>& input_items,
                                               std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const bool write_errors = output_items.size() >= 2;
    float* errors = write_errors ? static_cast<float*>(output_items[1]) : nullptr;
    // The error is clipped more loosely when the second output is connected, so connecting it can
    // change the loop's behaviour, not just expose it.
    const float limit = write_errors ? 4.0f : 1.0f;

    // Can be zero or negative on short input; the loop then makes no output and only a pending
    // skip is consumed.
    const int ni = ninput_items[0] - static_cast<int>(d_interp->ntaps()) - 16;
    int ii = d_skip;
    int oo = 0;
    while (oo < noutput_items && ii < ni) {
        d_p_2T = d_p_1T;
        d_p_1T = d_p_0T;
        d_p_0T = d_interp->interpolate(&in[ii], d_loop.mu);

        d_c_2T = d_c_1T;
        d_c_1T = d_c_0T;
        d_c_0T = slicer_0deg(d_p_0T);

        // The error is the real part of y - x. Where samples equal their decisions the two
        // products agree and the error is 0.
        const sx_complex x = (d_c_0T - d_c_2T) * std::conj(d_p_1T);
        const sx_complex y = (d_p_0T - d_p_2T) * std::conj(d_c_1T);
        out[oo] = d_p_0T;

        const float e = sigmill::detail::branchless_clip(y.real() - x.real(), limit);
        d_loop.adapt(e);
        ii += d_loop.take_whole_samples();
        // A backward step must not index before the buffer.
        if (ii < 0)
            ii = 0;

        if (write_errors)
            errors[oo] = e;
        else if (d_verbose)
            printf("%f\t%f\n", d_loop.omega, d_loop.mu);
        oo++;
    }

    // A long last step ends beyond this call's input: the excess is skipped
    // at the start of the next call instead of being consumed now.
    d_skip = 0;
    // For example, ii = 130 with 120 inputs consumes 120 and leaves d_skip = 10.
    if (ii > ninput_items[0]) {
        fprintf(stderr, "sx_clock_recovery_mm_cc: ii > ninput_items[0] (%d > %d)\n", ii,
                ninput_items[0]);
        d_skip = ii - ninput_items[0];
        ii = ninput_items[0];
    }
    // Stored once per call, after the loop, not for each symbol.
    d_seen.store(d_loop);
    consume_each(ii);
    return oo;
}
