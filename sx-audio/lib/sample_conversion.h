#pragma once
// Sample conversions between floats and the integer formats of the audio devices.

#include <truncate_saturate.h>

#include <cstdint>

namespace sigmill {
namespace detail {

// x scaled to the device format: 32767 for 16 bits, 2^31 for 32 bits, the
// product in single precision, truncated toward zero and saturated at the
// limits of the format.
template <typename S> S sample_from_float(float x);

template <> inline int32_t sample_from_float<int32_t>(float x)
{
    return truncate_saturate_32(static_cast<double>(x * 2147483648.0f));
}

template <> inline int16_t sample_from_float<int16_t>(float x)
{
    const int32_t v = truncate_saturate_32(static_cast<double>(x * 32767.0f));
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// A device sample as a float: 2^-15 per step for 16 bits, 2^-31 for 32
// bits, the product in single precision.
inline float sample_to_float(int16_t s)
{
    return static_cast<float>(s) * (1.0f / 32768.0f);
}
inline float sample_to_float(int32_t s)
{
    return static_cast<float>(s) * (1.0f / 2147483648.0f);
}

} // namespace detail
} // namespace sigmill
