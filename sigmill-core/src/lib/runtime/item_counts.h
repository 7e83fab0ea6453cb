#pragma once
// Item-count arithmetic shared by the executor and the single-threaded
// scheduler: roundings of non-negative counts to a multiple (in unsigned
// arithmetic) and counts scaled by a relative rate.

#include <sx_block.h>

#include <algorithm>
#include <climits>

namespace sx_item_counts {

inline int round_down(int x, int m)
{
    return static_cast<int>((static_cast<unsigned>(x) / static_cast<unsigned>(m)) *
                            static_cast<unsigned>(m));
}

inline int round_up(int x, int m)
{
    return static_cast<int>(
        ((static_cast<unsigned>(x) + static_cast<unsigned>(m) - 1) / static_cast<unsigned>(m)) *
        static_cast<unsigned>(m));
}

// count * rate truncated toward zero, held to the int range.
inline int scaled_count(int count, double rate)
{
    double v = static_cast<double>(count) * rate;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(v);
}

// The most output items worth asking a fixed-rate block for: what inputs
// holding all that their buffers can offer (capacity - 1 items, the smallest
// capacity given) would feed, rounded down to `multiple` and at least one
// multiple. Calls sized by it keep the block's input requirement inside the
// buffer, and so inside the int range, however large its decimation.
inline int fed_by_full_inputs(sx_block* block, unsigned min_capacity, int multiple)
{
    const unsigned capacity = std::min<unsigned>(min_capacity, INT_MAX);
    const int readable = capacity > 0 ? static_cast<int>(capacity - 1) : 0;
    const int n = block->fixed_rate_ninput_to_noutput(readable);
    return n < multiple ? multiple : round_down(n, multiple);
}

} // namespace sx_item_counts
