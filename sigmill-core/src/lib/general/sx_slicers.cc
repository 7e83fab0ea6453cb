/*
 * Maps samples to small integer decisions from signs and magnitudes, without keeping any state.
 * The branch-free variants turn comparisons into 0 or 1 and combine them with integer arithmetic.
 */
#include <sx_slicers.h>

#include <cmath>

unsigned int sx_binary_slicer(float x)
{
    return x >= 0 ? 1 : 0;
}

unsigned int sx_binary_slicer_bitwise(float x)
{
    return static_cast<unsigned int>(x >= 0);
}

unsigned int sx_quad_0deg_slicer(sx_complex x)
{
    const float re = x.real();
    const float im = x.imag();
    if (std::fabs(re) > std::fabs(im))
        return re > 0 ? 0 : 2;
    // Diagonal points land here too, as the test above is strict: 1+1i gives 1, and zero gives 3.
    return im > 0 ? 1 : 3;
}

unsigned int sx_quad_0deg_slicer_bitwise(sx_complex x)
{
    const float re = x.real();
    const float im = x.imag();
    const float are = std::fabs(re);
    const float aim = std::fabs(im);
    const unsigned int left =
        static_cast<unsigned int>(re < 0) & static_cast<unsigned int>(are > aim);
    const unsigned int vertical = static_cast<unsigned int>(are < aim);
    const unsigned int upper_or_lower = 1 + 2 * static_cast<unsigned int>(im < 0);
    // At most one term is non-zero: -2+1i gives 2 through left, 1-2i gives 3 through vertical.
    return (2 * left) | (vertical * upper_or_lower);
}

unsigned int sx_quad_45deg_slicer(sx_complex x)
{
    const float re = x.real();
    const float im = x.imag();
    if (re >= 0 && im >= 0)
        return 0;
    if (re < 0 && im >= 0)
        return 1;
    if (re < 0 && im < 0)
        return 2;
    return 3;
}

unsigned int sx_quad_45deg_slicer_bitwise(sx_complex x)
{
    const unsigned int a = static_cast<unsigned int>(x.real() <= 0);
    const unsigned int b = static_cast<unsigned int>(x.imag() <= 0);
    // The exclusive or swaps codes 2 and 3 to keep the order anticlockwise: -1-1i gives 3 ^ 1 = 2.
    return (2 * b + a) ^ b;
}
