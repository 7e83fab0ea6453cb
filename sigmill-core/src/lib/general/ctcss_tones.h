#pragma once
// The CTCSS tone table and the neighbour tones a tone squelch compares with.

#include <utility>

namespace sigmill {
namespace detail {

// Index of the first table tone equal to freq (exact float equality), or -1.
int ctcss_find_tone(float freq);

// The low and high frequencies watched beside freq: the adjacent table tones,
// or freq * 0.98 and freq * 1.02 (in double, rounded to float) where there
// is none.
std::pair<float, float> ctcss_neighbours(float freq);

} // namespace detail
} // namespace sigmill
