/*
 * Pulls a pulse-shaped signal towards zero frequency by comparing the power at its two band edges.
 * Setters check one value, combine it with the last published settings and publish a complete new
 * design, which work picks up at the start of a call. For each sample, work rotates by the loop
 * phase, stores the result in a doubled delay line, runs both filters over it and steps the
 * control loop with the power difference. The setter mutex protects changes to the settings, while
 * the delay line and the active design belong to work.
 */
#include "digital_fll_band_edge_cc.h"

#include <sx_io_signature.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Each check is written so that NaN fails it.
void check_sps(float sps)
{
    if (!(sps > 0 && std::isfinite(sps)))
        throw std::out_of_range("digital_fll_band_edge_cc: invalid number of sps. Must be > 0.");
}
void check_rolloff(float rolloff)
{
    if (!(rolloff >= 0 && rolloff <= 1.0f))
        throw std::out_of_range(
            "digital_fll_band_edge_cc: invalid rolloff factor. Must be in [0,1].");
}
void check_filter_size(int size)
{
    if (size <= 0)
        throw std::out_of_range("digital_fll_band_edge_cc: invalid filter size. Must be > 0.");
}

// The loop's frequency limit, 4 pi / sps; 0 for an sps that the
// constructor refuses next, so that its own text reports it.
float max_freq_of(float sps)
{
    if (!(sps > 0 && std::isfinite(sps)))
        return 0;
    // At 4 samples per symbol this is pi, about 3.14 radians per sample.
    return static_cast<float>(TWO_PI * (2.0 / sps));
}

} // namespace

float sinc(float x)
{
    if (x == 0)
        return 1;
    return static_cast<float>(std::sin(M_PI * x) / (M_PI * x));
}

digital_fll_band_edge_cc_sptr digital_make_fll_band_edge_cc(float samples_per_symbol, float rolloff,
                                                            int filter_size, float loop_bandwidth)
{
    return std::dynamic_pointer_cast<digital_fll_band_edge_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new digital_fll_band_edge_cc(
            samples_per_symbol, rolloff, filter_size, loop_bandwidth)));
}

digital_fll_band_edge_cc::digital_fll_band_edge_cc(float samples_per_symbol, float rolloff,
                                                   int filter_size, float loop_bandwidth)
    : sx_sync_block("fll_band_edge_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signaturev(
                        1, 4, {sizeof(sx_complex), sizeof(float), sizeof(float), sizeof(float)})),
      sxi_control_loop(loop_bandwidth, max_freq_of(samples_per_symbol),
                       -max_freq_of(samples_per_symbol)),
      d_updated(false), d_pos(0)
{
    check_sps(samples_per_symbol);
    check_rolloff(rolloff);
    check_filter_size(filter_size);
    // The checks must come first, because the design divides by sps and sizes its vectors by
    // filter_size.
    d_active = design_filter(samples_per_symbol, rolloff, filter_size);
    // The getters and setters read the settings from d_design, so the first design has to be
    // published there as well as kept in d_active.
    d_design.set(d_active);
    d_design.take(d_active);
    d_delay.assign(2 * size_t(filter_size), sx_complex(0, 0));
    d_updated = true;
    set_history(unsigned(filter_size) + 1);
}

digital_fll_band_edge_cc::design digital_fll_band_edge_cc::design_filter(float sps, float rolloff,
                                                                         int filter_size)
{
    design d;
    d.sps = sps;
    d.rolloff = rolloff;
    d.filter_size = filter_size;

    // Centres the pulse in the filter. With 45 taps at 4 samples per symbol, 45 / 4 rounds to M =
    // 11, and k below runs from -11 at i = 0 through 0 at i = 22 to 11 at i = 44.
    const int M = static_cast<int>(lrintf(filter_size / sps));
    std::vector<float> bb_taps(static_cast<size_t>(filter_size));
    float power = 0;
    for (int i = 0; i < filter_size; i++) {
        const float k = static_cast<float>(2.0 * i / sps - M);
        const float t = rolloff * k;
        // Two sincs half a unit to either side of t add up to one lobe around the centre: at t = 0
        // each gives 0.637, together 1.273. With rolloff 0, t is 0 throughout and the taps are all
        // equal.
        bb_taps[size_t(i)] = sinc(t - 0.5f) + sinc(t + 0.5f);
        // A plain sum of the taps, not of their squares; dividing by it below makes the real
        // prototype taps sum to 1.
        power += bb_taps[size_t(i)];
    }

    const int N = static_cast<int>((filter_size - 1) * 0.5);
    d.lower.assign(size_t(filter_size), sx_complex(0, 0));
    d.upper.assign(size_t(filter_size), sx_complex(0, 0));
    const float one_plus = 1.0f + rolloff;
    for (int i = 0; i < filter_size; i++) {
        const float k = static_cast<float>((i - N) / (2.0 * sps));
        // Moves the prototype to the band edge, a step of pi (1 + rolloff) / sps radians per tap.
        // For rolloff 0.35 and 4 samples per symbol that is about 1.06 radians per sample.
        const float w = static_cast<float>(TWO_PI * one_plus * k);
        float s, c;
        sx_sincosf(w, &s, &c);
        const float g = bb_taps[size_t(i)] / power;
        // Stored back to front, so that a forward dot product with a window running from oldest to
        // newest is a convolution. The opposite signs of s put one filter below and the other
        // above zero frequency.
        d.lower[size_t(filter_size - 1 - i)] = g * sx_complex(c, -s);
        d.upper[size_t(filter_size - 1 - i)] = g * sx_complex(c, s);
    }
    return d;
}

void digital_fll_band_edge_cc::redesign(float sps, float rolloff, int filter_size)
{
    // Callers hold d_setter_mutex from reading the old settings until this set.
    d_design.set(design_filter(sps, rolloff, filter_size));
}

void digital_fll_band_edge_cc::set_samples_per_symbol(float sps)
{
    check_sps(sps);
    // Held across the read and the publish: otherwise a concurrent set_rolloff could start from
    // the same old design, and whichever finished last would undo the other's change.
    std::lock_guard<std::mutex> guard(d_setter_mutex);
    const design d = d_design.get();
    redesign(sps, d.rolloff, d.filter_size);
}

void digital_fll_band_edge_cc::set_rolloff(float rolloff)
{
    check_rolloff(rolloff);
    std::lock_guard<std::mutex> guard(d_setter_mutex);
    // Reads the last published design rather than d_active, so several setter calls made before
    // the next work call add up.
    const design d = d_design.get();
    redesign(d.sps, rolloff, d.filter_size);
}

void digital_fll_band_edge_cc::set_filter_size(int filter_size)
{
    check_filter_size(filter_size);
    std::lock_guard<std::mutex> guard(d_setter_mutex);
    const design d = d_design.get();
    redesign(d.sps, d.rolloff, filter_size);
}

float digital_fll_band_edge_cc::get_samples_per_symbol() const
{
    return d_design.get().sps;
}

float digital_fll_band_edge_cc::get_rolloff() const
{
    return d_design.get().rolloff;
}

int digital_fll_band_edge_cc::get_filter_size() const
{
    return d_design.get().filter_size;
}

void digital_fll_band_edge_cc::print_taps()
{
    // One copy serves both lists, so they belong to the same design even if a setter runs during
    // printing.
    const design d = d_design.get();
    printf("Upper Band-edge: [");
    for (const sx_complex& t : d.upper)
        printf(" %.4e + %.4ej,", t.real(), t.imag());
    printf("]\n\n");
    printf("Lower Band-edge: [");
    for (const sx_complex& t : d.lower)
        printf(" %.4e + %.4ej,", t.real(), t.imag());
    printf("]\n\n");
}

int digital_fll_band_edge_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    loop_scope scope(*this);
    // Must be read before take overwrites d_active.
    const int old_size = d_active.filter_size;
    if (d_design.take(d_active)) {
        // A change of sps or rolloff alone keeps the delayed samples, since the line still has the
        // right length.
        if (d_active.filter_size != old_size) {
            d_delay.assign(2 * size_t(d_active.filter_size), sx_complex(0, 0));
            d_pos = 0;
        }
        set_history(unsigned(d_active.filter_size) + 1);
        d_updated = true;
    }
    if (d_updated) {
        d_updated = false;
        return 0;
    }

    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const size_t nout = output_items.size();
    float* out_freq = nout > 1 ? static_cast<float*>(output_items[1]) : nullptr;
    float* out_phase = nout > 2 ? static_cast<float*>(output_items[2]) : nullptr;
    float* out_error = nout > 3 ? static_cast<float*>(output_items[3]) : nullptr;

    const int F = d_active.filter_size;
    const sx_complex* upper = d_active.upper.data();
    const sx_complex* lower = d_active.lower.data();
    sx_complex* delay = d_delay.data();
    // The loop runs on a local copy; store_loop_state after the last sample carries phase and
    // frequency over to the next call.
    state loop = loop_state();
    for (int i = 0; i < noutput_items; i++) {
        float s, c;
        sx_sincosf(loop.phase, &s, &c);
        // The rotation is by plus the phase, so a signal sitting too high in frequency is brought
        // down by a negative loop frequency.
        const sx_complex r = in[i] * sx_complex(c, s);
        delay[d_pos] = r;
        // The second copy makes the last F samples contiguous without wrapping. With F = 4 and
        // d_pos = 2, r goes to slots 2 and 6 and the window is slots 3 to 6, ending at r.
        delay[d_pos + F] = r;
        const sx_complex* window = &delay[d_pos + 1]; // oldest first, r last
        d_pos = (d_pos + 1) % F;
        out[i] = window[0];

        sx_complex up(0, 0), low(0, 0);
        for (int k = 0; k < F; k++) {
            up += upper[k] * window[k];
            low += window[k] * lower[k];
        }
        const float lm = std::abs(low), um = std::abs(up);
        // More power at the upper edge makes the error negative. Magnitudes of 0.5 below and 0.3
        // above give 0.25 - 0.09 = 0.16.
        const float error = lm * lm - um * um;
        // The frequency and phase outputs are read after this step, so they show the state left
        // for the next sample, not the one that rotated this one.
        loop.step(error);
        if (out_freq)
            out_freq[i] = loop.freq;
        if (out_phase)
            out_phase[i] = loop.phase;
        if (out_error)
            out_error[i] = error;
    }
    store_loop_state(loop);
    return noutput_items;
}
