/*
 * Scales each complex sample by the reference over the peak envelope of the window that begins at
 * it. The constructor checks the window length and sets the history that work() needs for its
 * look-ahead. work() first estimates the envelope of the readable input, then slides a maximum
 * over the estimates and writes one output per full window. Its scratch vectors carry nothing over
 * between calls.
 */
#include "sx_feedforward_agc_cc.h"

#include <sx_sptr_magic.h>

#include <cmath>
#include <stdexcept>

namespace {
// Returns its argument so that the check runs in the initialiser list, before set_history() gets
// the value as unsigned.
int checked_nsamples(int nsamples)
{
    if (nsamples < 1)
        throw std::invalid_argument("sx_feedforward_agc_cc: nsamples must be >= 1");
    return nsamples;
}

// max(|I|, |Q|) + 0.4 min(|I|, |Q|) in double, rounded to float. A NaN
// estimate would never become the peak, so it counts as 0.
inline float envelope(sx_complex v)
{
    // For 3 - 4i, a is 3 and b is 4, giving 4 + 0.4 * 3 = 5.2 against a true magnitude of 5.
    const float a = std::fabs(v.real());
    const float b = std::fabs(v.imag());
    const float e = a > b ? float(double(a) + 0.4 * double(b)) : float(double(b) + 0.4 * double(a));
    return e == e ? e : 0.0f;
}
} // namespace

sx_feedforward_agc_cc_sptr sx_make_feedforward_agc_cc(int nsamples, float reference)
{
    return std::dynamic_pointer_cast<sx_feedforward_agc_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_feedforward_agc_cc(nsamples, reference)));
}

sx_feedforward_agc_cc::sx_feedforward_agc_cc(int nsamples, float reference)
    : sx_sync_block("sx_feedforward_agc_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_nsamples(checked_nsamples(nsamples)), d_reference(reference)
{
    set_history(unsigned(nsamples));
}

int sx_feedforward_agc_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const size_t n = size_t(noutput_items);
    const size_t len = size_t(d_nsamples);
    const size_t total = n + len - 1;
    // The scratch only grows, so it may be longer than total; the loops below go by total.
    if (d_estimate.size() < total) {
        d_estimate.resize(total);
        d_window.resize(total);
    }
    float* est = d_estimate.data();
    int* win = d_window.data();
    for (size_t k = 0; k < total; k++)
        est[k] = envelope(in[k]);

    // Running maximum over windows of len estimates: win[head..tail) holds
    // indices of strictly decreasing estimates, the front the window's peak.
    size_t head = 0, tail = 0;
    for (size_t k = 0; k < total; k++) {
        // An earlier estimate that is no larger leaves every later window before k does, so it
        // can't be a peak again. With len 3 and estimates 5, 1, 3, 2, the 1 goes when 3 arrives,
        // and 3 is the peak once 5 has left.
        while (tail > head && est[win[tail - 1]] <= est[k])
            tail--;
        win[tail++] = int(k);
        if (k + 1 < len)
            continue;
        const size_t i = k + 1 - len; // the oldest sample of this window
        // One step is enough: i rises by one per pass and the indices in win increase, so at most
        // the front has expired.
        if (size_t(win[head]) < i)
            head++;
        // The floor keeps the gain finite on silence: with a reference of 1 it stays near 10000 at
        // most.
        float peak = 0.0001f;
        if (peak < est[win[head]])
            peak = est[win[head]];
        const float g = d_reference / peak;
        out[i] = sx_complex(g * in[i].real(), g * in[i].imag());
    }
    return noutput_items;
}
