#include "atsc_fpll.h"

#include <sx_fast_atan2f.h>
#include <sx_io_signature.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <cstdio>

namespace {
constexpr double SAMPLE_RATE = 19200000.0;
constexpr float PHASE_GAIN = 0.001f;
constexpr float FREQ_GAIN = PHASE_GAIN * PHASE_GAIN / 4.0f;
constexpr float ERROR_LIMIT = static_cast<float>(M_PI / 2);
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
    for (int k = 0; k < noutput_items; k++) {
        const float a = in[k] * agc_gain;
        agc_gain += (agc_reference - std::fabs(a)) * agc_rate;
        if (agc_max_gain > 0.0f && agc_gain > agc_max_gain)
            agc_gain = agc_max_gain;

        nco.step();
        float s, c;
        sx_sincosf(static_cast<float>(nco.get_phase()), &s, &c);
        const float x = a * s;
        out[k] = x;

        const float i = afci.filter(x);
        const float q = afcq.filter(a * c);
        float e = sx_fast_atan2f(q, i);
        if (e > ERROR_LIMIT)
            e = ERROR_LIMIT;
        else if (e < -ERROR_LIMIT)
            e = -ERROR_LIMIT;
        nco.adjust_phase(PHASE_GAIN * e);
        nco.adjust_freq(FREQ_GAIN * e);
    }
    return noutput_items;
}
