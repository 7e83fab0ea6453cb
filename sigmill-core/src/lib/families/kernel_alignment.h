#pragma once
// The alignment that a block calling aligned vector kernels requests.

#include <sx_block.h>
#include <tessel.h>

#include <cstddef>

namespace sigmill {
namespace detail {

// Asks the scheduler for buffer positions aligned to `alignment` bytes,
// as a number of values of value_size bytes: the whole quotient, with no
// floor of 1, so an alignment smaller than one value is refused by
// set_alignment ("sx_block::set_alignment_multiple").
inline void request_kernel_alignment(sx_block& block, size_t value_size,
                                     unsigned alignment = tessel_get_alignment())
{
    block.set_alignment(static_cast<int>(alignment / value_size));
}

} // namespace detail
} // namespace sigmill
