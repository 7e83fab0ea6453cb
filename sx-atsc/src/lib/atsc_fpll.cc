#include "atsc_fpll.h"

#include <fast_atan2f_inline.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
constexpr double SAMPLE_RATE = 19200000.0;
constexpr float PHASE_GAIN = 0.001f;
constexpr float FREQ_GAIN = PHASE_GAIN * PHASE_GAIN / 4.0f;
constexpr float ERROR_LIMIT = static_cast<float>(M_PI / 2);

// Sine and cosine of the oscillator phase rounded to float, correctly
// rounded (the C library's sincosf misses by one unit in about one case in
// a hundred) and with a shorter latency, which bounds the loop's speed: the
// nearest of 1024 steps per turn comes from a table and is turned by the
// remainder r, |r| <= pi/1024, with sin r = r - r^3/6 and
// cos r = 1 - r^2/2 + r^4/24 in double precision (the terms left out stay
// below 3e-15). The step is chosen from the double phase, so that the
// look-up runs beside the rounding to float.
class phase_sincos {
  public:
    static const phase_sincos& get()
    {
        static const phase_sincos table;
        return table;
    }

    // phase within [-pi, pi]; NaN gives NaN.
    void sincos(double phase, float* sine, float* cosine) const
    {
        const double x = static_cast<float>(phase);
        // Round to the nearest step: adding 1.5 * 2^52 leaves the step
        // number in the low bits.
        const double t = phase * (STEPS / (2 * M_PI)) + 0x1.8p52;
        int64_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        // Clamped so that a NaN phase reads inside the table.
        const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(bits) + STEPS / 2, STEPS);
        const double r = x - (t - 0x1.8p52) * (2 * M_PI / STEPS);
        const double r2 = r * r;
        const double sr = r + r2 * (r * (-1.0 / 6));
        // Two short chains rather than one long one.
        const double cr = (1.0 - 0.5 * r2) + (r2 * r2) * (1.0 / 24);
        *sine = static_cast<float>(d_sin[k] * cr + d_cos[k] * sr);
        *cosine = static_cast<float>(d_cos[k] * cr - d_sin[k] * sr);
    }

  private:
    static constexpr int STEPS = 1024;
    phase_sincos()
    {
        for (int k = 0; k <= STEPS; k++) {
            d_sin[k] = std::sin((k - STEPS / 2) * (2 * M_PI / STEPS));
            d_cos[k] = std::cos((k - STEPS / 2) * (2 * M_PI / STEPS));
        }
    }
    double d_sin[STEPS + 1]; // step k - STEPS / 2
    double d_cos[STEPS + 1];
};

} // namespace

atsc_fpll_sptr atsc_make_fpll()
{
    return std::dynamic_pointer_cast<atsc_fpll>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_fpll()));
}

atsc_fpll::atsc_fpll()
    : sx_sync_block("atsc_fpll", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      initial_freq(3065000.0), initial_phase(0.0), agc_rate(2.5e-7f), agc_reference(7.8125f),
      agc_gain(1.0f), agc_max_gain(0.0f), afci{0, 0, 0.0f}, afcq{0, 0, 0.0f}
{
    initialize();
}

void atsc_fpll::initialize()
{
    const float alpha = static_cast<float>(1.0 - std::exp(-1.0 / 96.0));
    afci.alpha = afcq.alpha = alpha;
    afci.one_minus_alpha = afcq.one_minus_alpha = 1.0f - alpha;
    std::printf("Setting initial_freq: %f\n", initial_freq);
    std::fflush(stdout);
    nco.set_phase(initial_phase);
    nco.set_freq(initial_freq / SAMPLE_RATE * 2 * M_PI);
}

int atsc_fpll::work(int noutput_items, std::vector<const void*>& input_items,
                    std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // The loop state in locals, which the stores to out cannot alias: each
    // sample's phase depends on the previous sample's error, so the loop
    // runs at the latency of that chain.
    sx_nco<float, float> osc = nco;
    float gain = agc_gain;
    const float rate = agc_rate;
    const float reference = agc_reference;
    const float max_gain = agc_max_gain;
    single_pole fi = afci;
    single_pole fq = afcq;
    const phase_sincos& sc = phase_sincos::get();
    for (int k = 0; k < noutput_items; k++) {
        const float a = in[k] * gain;
        gain += (reference - std::fabs(a)) * rate;
        if (max_gain > 0.0f && gain > max_gain)
            gain = max_gain;

        osc.step();
        float s, c;
        sc.sincos(osc.get_phase(), &s, &c);
        const float x = a * s;
        out[k] = x;

        const float i = fi.filter(x);
        const float q = fq.filter(a * c);
        float e = sx_fast_atan2f_inline(q, i);
        if (e > ERROR_LIMIT)
            e = ERROR_LIMIT;
        else if (e < -ERROR_LIMIT)
            e = -ERROR_LIMIT;
        osc.adjust_phase(PHASE_GAIN * e);
        osc.adjust_freq(FREQ_GAIN * e);
    }
    nco = osc;
    agc_gain = gain;
    afci = fi;
    afcq = fq;
    return noutput_items;
}
