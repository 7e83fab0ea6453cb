#include "sx_throttle.h"

#include <sx_throttle_impl.h>

sx_throttle_sptr sx_make_throttle(size_t itemsize, double samples_per_sec)
{
    sx_throttle_sptr throttle(new sx_throttle_impl(itemsize));
    throttle->set_sample_rate(samples_per_sec);
    return throttle;
}

// The virtual base is built by the most-derived class; this initialiser only
// satisfies the language for the abstract class.
sx_throttle::sx_throttle(size_t itemsize)
    : sx_sync_block("throttle", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                    sx_make_io_signature(1, 1, static_cast<int>(itemsize)))
{
}

sx_throttle::~sx_throttle() = default;
