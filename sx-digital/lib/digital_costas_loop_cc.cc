/*
 * Removes a carrier offset from PSK samples by feedback. work selects the run instance for the
 * order; run rotates each sample back by the loop phase, measures the remaining error with that
 * order's detector, clips it and steps the loop before the next sample. The detectors are free
 * inline functions, shared by run and the public phase_detector methods.
 */
#include "digital_costas_loop_cc.h"

#include <mm_timing_loop.h>
#include <sx_io_signature.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <stdexcept>

namespace {

// sqrt(2) - 1 in single precision.
constexpr float K8 = 0.41421357f;

// Zero counts as negative, so the result is never 0 and a sample lying on an axis still gets an
// error from the order 4 detector.
inline double sign(float v)
{
    return v > 0 ? 1.0 : -1.0;
}

// Plain complex product: no special handling of infinities, as the loop's
// samples are finite.
inline sx_complex mul(sx_complex a, sx_complex b)
{
    return sx_complex(a.real() * b.real() - a.imag() * b.imag(),
                      a.real() * b.imag() + a.imag() * b.real());
}

// Zero on the real axis and positive just above it: (1, 0.1) gives 0.1, which moves the phase
// forward and turns the next sample further back.
inline float detect2(sx_complex s)
{
    return s.real() * s.imag();
}
inline float detect4(sx_complex s)
{
    return static_cast<float>(sign(s.real()) * s.imag() - sign(s.imag()) * s.real());
}
inline float detect8(sx_complex s)
{
    const float re = s.real(), im = s.imag();
    // K8 is tan(pi/8), so this branch is zero at im/re = K8 and the other at re/im = K8. (1, 0.5)
    // gives 0.5 - 0.414 = 0.086, slightly past pi/8.
    if (std::fabs(re) >= std::fabs(im))
        return static_cast<float>(sign(re) * im - K8 * sign(im) * re);
    return static_cast<float>(K8 * sign(re) * im - sign(im) * re);
}

template <int ORDER> inline float detect(sx_complex s)
{
    return ORDER == 2 ? detect2(s) : ORDER == 4 ? detect4(s) : detect8(s);
}

} // namespace

digital_costas_loop_cc_sptr digital_make_costas_loop_cc(float loop_bandwidth, int order)
{
    return std::dynamic_pointer_cast<digital_costas_loop_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_costas_loop_cc(loop_bandwidth, order)));
}

digital_costas_loop_cc::digital_costas_loop_cc(float loop_bandwidth, int order)
    : sx_sync_block("costas_loop_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature2(1, 2, sizeof(sx_complex), sizeof(float))),
      sxi_control_loop(loop_bandwidth, 1.0f, -1.0f), d_order(order)
{
    if (order != 4 && order != 8 && order != 2)
        throw std::invalid_argument("order must be 2, 4, or 8");
}

float digital_costas_loop_cc::phase_detector_2(sx_complex sample) const
{
    return detect2(sample);
}

float digital_costas_loop_cc::phase_detector_4(sx_complex sample) const
{
    return detect4(sample);
}

float digital_costas_loop_cc::phase_detector_8(sx_complex sample) const
{
    return detect8(sample);
}

// The sample loop with the detector fixed at compile time, so that it can be
// inlined; the order chosen at construction picks the instance.
template <int ORDER>
void digital_costas_loop_cc::run(int n, const sx_complex* in, sx_complex* out, float* freq)
{
    // Works on a local copy of the loop state; without the store after the loop, the next call
    // would start again from the old phase.
    state loop = loop_state();
    for (int i = 0; i < n; i++) {
        float s, c;
        sx_sincosf(-loop.phase, &s, &c);
        const sx_complex r = mul(in[i], sx_complex(c, s));
        out[i] = r;
        // The detectors scale with amplitude, so the clip bounds what a strong sample can do: (3,
        // 2) at order 2 gives 6, which becomes 1.
        const float error = sigmill::detail::branchless_clip(detect<ORDER>(r), 1.0f);
        loop.step(error);
        if (freq)
            freq[i] = loop.freq;
    }
    store_loop_state(loop);
}

int digital_costas_loop_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    float* freq = output_items.size() > 1 ? static_cast<float*>(output_items[1]) : nullptr;
    loop_scope scope(*this);
    // The constructor admits only 2, 4 and 8, so the final else means order 2.
    if (d_order == 4)
        run<4>(noutput_items, in, out, freq);
    else if (d_order == 8)
        run<8>(noutput_items, in, out, freq);
    else
        run<2>(noutput_items, in, out, freq);
    return noutput_items;
}
