#pragma once
// Conversion of a float sum to a 16-bit output: truncation toward zero,
// saturated to [-32768, 32767] (NaN gives 0), so that an overflowing sum
// clips instead of wrapping around.

#include <cmath>

inline short sx_float_to_short_saturated(float sum)
{
    if (std::isnan(sum))
        return 0;
    if (sum >= 32767.0f)
        return 32767;
    if (sum <= -32768.0f)
        return -32768;
    return static_cast<short>(sum);
}
