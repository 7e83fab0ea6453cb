/*
 * Keeps an exponentially weighted average of input byte values and publishes it for other threads
 * once per work call.
 */
#include "sx_probe_density_b.h"

#include <sx_sptr_magic.h>

sx_probe_density_b_sptr sx_make_probe_density_b(double alpha)
{
    return std::dynamic_pointer_cast<sx_probe_density_b>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_probe_density_b(alpha)));
}

sx_probe_density_b::sx_probe_density_b(double alpha)
    : sx_sync_block("density_b", sx_make_io_signature(1, 1, sizeof(char)),
                    sx_make_io_signature(0, 0, 0)),
      d_alpha(alpha), d_density(1.0)
{
}

void sx_probe_density_b::set_alpha(double alpha)
{
    d_alpha.set(alpha);
}

int sx_probe_density_b::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>&)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    const sigmill::detail::alpha_pair::value a = d_alpha.get();
    // Only work stores the density after construction, so a relaxed load is enough to pick up its
    // own last value. From 1.0 with alpha 0.25, bytes 0 and 1 give 0.75 and then 0.8125.
    double d = d_density.load(std::memory_order_relaxed);
    for (int i = 0; i < noutput_items; i++)
        d = a.alpha * double(in[i]) + a.one_minus_alpha * d;
    d_density.store(d, std::memory_order_release);
    return noutput_items;
}
