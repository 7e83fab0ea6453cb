/*
 * Forms a weighted sum of four element signals for a steering angle. set_theta computes the
 * weights and posts them as one set through d_pending; work takes them into d_w at the start of a
 * call, so all items of that call use the same set.
 */
#include "sx_pa_2x2_phase_combiner.h"

#include <sx_sptr_magic.h>

#include <cmath>

sx_pa_2x2_phase_combiner_sptr sx_make_pa_2x2_phase_combiner()
{
    return std::dynamic_pointer_cast<sx_pa_2x2_phase_combiner>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_pa_2x2_phase_combiner()));
}

sx_pa_2x2_phase_combiner::sx_pa_2x2_phase_combiner()
    : sx_sync_block("pa_2x2_phase_combiner", sx_make_io_signature(1, 1, 4 * sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_theta(0), d_pending(weights_t{}), d_w{}
{
    set_theta(0);
    // Loads d_w before the first call of work. For theta 0, sin is 0 and cos is 1, so w0 and w1
    // are about -1 and w2 and w3 are 1.
    d_pending.take(d_w);
}

void sx_pa_2x2_phase_combiner::set_theta(float theta)
{
    const double c = std::cos(double(theta)), s = std::sin(double(theta));
    // Each exponent is rounded to float before the complex exponential.
    auto phasor = [](double x) {
        const float e = float(M_PI * x);
        return std::polar(1.0f, e);
    };
    d_theta.store(theta);
    d_pending.set(weights_t{phasor(s + c), phasor(c), phasor(s), sx_complex(1, 0)});
}

int sx_pa_2x2_phase_combiner::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    d_pending.take(d_w);
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // Each input item holds four values, so item 2 starts at in + 8.
        const sx_complex* e = in + 4 * i;
        out[i] =
            ((sx_complex(0, 0) + e[0] * d_w[0]) + e[1] * d_w[1] + e[2] * d_w[2]) + e[3] * d_w[3];
    }
    return noutput_items;
}
