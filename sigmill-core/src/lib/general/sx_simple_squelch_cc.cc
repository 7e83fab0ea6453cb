/*
 * Mutes a complex stream by comparing a running average of its power with a linear threshold. The
 * setters hand new values over through d_threshold_update and d_alpha, and work picks them up once
 * at its start, so one buffer is processed with constant settings. The average carries over
 * between calls.
 */
#include "sx_simple_squelch_cc.h"

#include <sx_sptr_magic.h>

#include <cmath>

sx_simple_squelch_cc_sptr sx_make_simple_squelch_cc(double threshold_db, double alpha)
{
    return std::dynamic_pointer_cast<sx_simple_squelch_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_simple_squelch_cc(threshold_db, alpha)));
}

// The comma expression runs the range check before d_alpha is built from alpha. d_threshold must
// stay declared ahead of d_threshold_update, which starts from it.
sx_simple_squelch_cc::sx_simple_squelch_cc(double threshold_db, double alpha)
    : sx_sync_block("simple_squelch_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_threshold(std::pow(10.0, threshold_db / 10.0)), d_threshold_update(d_threshold),
      d_alpha((sigmill::detail::alpha_pair::check(alpha), alpha)), d_avg(0), d_unmuted(false)
{
}

void sx_simple_squelch_cc::set_threshold(double db)
{
    d_threshold_update.set(std::pow(10.0, db / 10.0));
}

double sx_simple_squelch_cc::threshold() const
{
    // Reads the update object because d_threshold belongs to work.
    return 10.0 * std::log10(d_threshold_update.get());
}

void sx_simple_squelch_cc::set_alpha(double alpha)
{
    d_alpha.set_checked(alpha);
}

int sx_simple_squelch_cc::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    d_threshold_update.take(d_threshold);
    const sigmill::detail::alpha_pair::value a = d_alpha.get();
    const double threshold = d_threshold;
    double avg = d_avg;
    for (int i = 0; i < noutput_items; i++) {
        const sx_complex x = in[i];
        const float p = x.imag() * x.imag() + x.real() * x.real();
        // With alpha 0.25, an average of 0 and a power of 4, the average becomes 1 and this same
        // sample already passes a 0 dB threshold.
        avg = p * a.alpha + a.one_minus_alpha * avg;
        out[i] = avg >= threshold ? x : sx_complex(0, 0);
    }
    d_avg = avg;
    d_unmuted.store(avg >= threshold, std::memory_order_relaxed);
    return noutput_items;
}
