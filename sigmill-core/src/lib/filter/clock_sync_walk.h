#pragma once
// The branch walk shared by the polyphase clock synchronisers.

#include <algorithm>
#include <cmath>

// A phase at least this far out comes of no signal (a NaN or huge input
// or setting): a float that large has no fraction left to give a branch.
constexpr float sx_clock_sync_phase_limit = 16777216.0f;

// Brings the phase k into [0, nfilters) and returns its branch, moving the
// read position c one item per wrap; c never falls below the window's
// start. A phase that is not finite or is past the limit restarts at 0,
// without moving c, so that no input can make the walk run for ever.
inline int sx_clock_sync_branch(float& k, int nfilters, int& c)
{
    if (!(std::fabs(k) < sx_clock_sync_phase_limit)) {
        k = 0.0f;
        return 0;
    }
    int b = static_cast<int>(std::floor(k));
    while (b >= nfilters) {
        k -= static_cast<float>(nfilters);
        b -= nfilters;
        c++;
    }
    while (b < 0) {
        k += static_cast<float>(nfilters);
        b += nfilters;
        c = std::max(c - 1, 0);
    }
    return b;
}

// The items to consume at the end of a call that reached position c of
// nin items, and in `next` where the next call starts in its input. The
// item before the next position stays unconsumed, so that a phase wrapping
// below 0 can step back to it whatever the call sizes; what lies beyond
// this call's input is passed over at the next call's start, so no more is
// consumed than was offered.
inline int sx_clock_sync_consumed(int c, int nin, int& next)
{
    const int consumed = c > 0 ? std::min(c - 1, nin) : 0;
    next = c - consumed;
    return consumed;
}

// The rate clipped to [-m, m] without a branch; a NaN rate (from a NaN
// input) restarts at 0, so that the loop recovers once the input does.
inline float sx_clock_sync_clip(float rate, float m)
{
    if (std::isnan(rate))
        return 0.0f;
    return 0.5f * (std::fabs(rate + m) - std::fabs(rate - m));
}

#include <vector>

// The error, rate and phase outputs of a synchroniser: null with one
// output, outputs 1, 2 and 3 with four.
struct sx_clock_sync_monitors {
    float* err = nullptr;
    float* rate = nullptr;
    float* phase = nullptr;
    explicit sx_clock_sync_monitors(std::vector<void*>& output_items)
    {
        if (output_items.size() == 4) {
            err = static_cast<float*>(output_items[1]);
            rate = static_cast<float*>(output_items[2]);
            phase = static_cast<float*>(output_items[3]);
        }
    }
};
