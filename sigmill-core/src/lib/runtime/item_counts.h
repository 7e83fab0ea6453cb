#pragma once
// Item-count arithmetic shared by the executor and the single-threaded
// scheduler: roundings of non-negative counts to a multiple (in unsigned
// arithmetic) and counts scaled by a relative rate.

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

} // namespace sx_item_counts
