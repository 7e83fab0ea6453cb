#pragma once
// Conversions of the generated sources toward integer items.

#include <cstdint>

namespace sigmill {
namespace detail {

// x truncated toward zero to a signed 32-bit integer, saturating at the
// limits of the type; NaN gives 0.
inline int32_t truncate_saturate_32(double x)
{
    if (x >= 2147483648.0)
        return INT32_MAX;
    if (x <= -2147483649.0)
        return INT32_MIN;
    if (!(x == x))
        return 0;
    return static_cast<int32_t>(x);
}

// The low 16 bits of n read as a signed 16-bit value.
inline int16_t low_16(int32_t n)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(n)));
}

// a + b modulo 2^32, without the undefined behaviour of signed overflow.
inline int32_t wrap_add_32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace detail
} // namespace sigmill
