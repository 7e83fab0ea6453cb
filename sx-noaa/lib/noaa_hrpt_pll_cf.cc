#include "noaa_hrpt_pll_cf.h"

#include <sx_fast_atan2f.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <cmath>

namespace {

const double pi = 3.141592653589793;

} // namespace

// A value so large that a step cannot change it (or an infinity, which
// becomes NaN) is first reduced by its remainder modulo 2 pi, so that no
// loop runs forever; every value whose steps make progress ends on the bits
// of the plain loop.
float phase_wrap(float x)
{
    while (x < -pi) {
        const float next = static_cast<float>(x + 2 * pi);
        x = next == x ? static_cast<float>(std::fmod(static_cast<double>(x), 2 * pi)) : next;
    }
    while (x > pi) {
        const float next = static_cast<float>(x - 2 * pi);
        x = next == x ? static_cast<float>(std::fmod(static_cast<double>(x), 2 * pi)) : next;
    }
    return x;
}

noaa_hrpt_pll_cf_sptr noaa_make_hrpt_pll_cf(float alpha, float beta, float max_offset)
{
    return std::dynamic_pointer_cast<noaa_hrpt_pll_cf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new noaa_hrpt_pll_cf(alpha, beta, max_offset)));
}

noaa_hrpt_pll_cf::noaa_hrpt_pll_cf(float alpha, float beta, float max_offset)
    : sx_sync_block("noaa_hrpt_pll_cf", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      d_alpha(alpha), d_beta(beta), d_max_offset(max_offset), d_phase(0), d_freq(0)
{
}

int noaa_hrpt_pll_cf::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        const float alpha = d_alpha.load(std::memory_order_relaxed);
        const float beta = d_beta.load(std::memory_order_relaxed);
        const float max_offset = d_max_offset.load(std::memory_order_relaxed);
        float s, c;
        sx_sincosf(d_phase, &s, &c);
        out[i] = in[i].imag() * c - in[i].real() * s;
        float e = phase_wrap(sx_fast_atan2f(in[i].imag(), in[i].real()) - d_phase);
        d_freq = d_freq + beta * e;
        d_freq = 0.5f * (std::fabs(d_freq + max_offset) - std::fabs(d_freq - max_offset));
        d_phase = phase_wrap(d_phase + alpha * e + d_freq);
    }
    return noutput_items;
}
