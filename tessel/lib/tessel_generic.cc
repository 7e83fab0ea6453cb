// Portable kernels. Single precision unless a formula says otherwise, every
// product and sum rounded by itself (the build forbids contraction), sums in
// index order. The loops are plain so that the compiler may vectorise those
// whose result does not depend on it; no buffer is declared restrict because
// the output may be the first input.

#include <tessel_generic.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Toward zero to a 32-bit signed integer, saturating; not-a-number gives 0.
inline int32_t trunc32(float x)
{
    // Not-a-number is the one value unequal to itself, so this test relies on the compiler
    // honouring it. It comes first because not-a-number fails both range tests below and would
    // reach the cast, whose result is then undefined.
    if (x != x)
        return 0;
    // INT32_MAX has no exact float; the nearest is 2147483648, already one too large, so the test
    // is >= against that. The largest float below it is 2147483520, which casts without trouble. A
    // cast of a value out of range is undefined, hence the guards on both sides.
    if (x >= 2147483648.0f)
        return INT32_MAX;
    // -2147483648 is itself a valid int32_t, so at equality this branch and the cast would give
    // the same value.
    if (x <= -2147483648.0f)
        return INT32_MIN;
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2, whatever the rounding mode.
    return static_cast<int32_t>(x);
}

// trunc32, keeping the low 16 or 8 bits.
inline int16_t trunc16(float x)
{
    // Saturation happens at 32 bits, not at 16, so a value past the 16-bit range wraps: 40000
    // gives 40000 - 65536 = -25536. A value past the 32-bit range becomes INT32_MAX first, whose
    // low 16 bits are all ones, so 3e9 gives -1. The steps through unsigned types make the cut a
    // plain reduction modulo 65536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(trunc32(x))));
}
// Alone this wraps at 8 bits, so 200 gives -56. Its one caller, convert_8i, limits the value
// beforehand, so there the low 8 bits hold the whole result.
inline int8_t trunc8(float x)
{
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(trunc32(x))));
}

// Sums of 16-bit metrics wrap at 16 bits.
inline int16_t wrap16(int32_t v)
{
    // Callers add or subtract in 32 bits, where a few 16-bit terms cannot overflow, and reduce
    // once here: 30000 + 10000 = 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// a when a - b, wrapped at 16 bits and read as signed, is above 0, else b.
inline int16_t pick(int16_t a, int16_t b)
{
    // Comparing the wrapped difference keeps the order right when one metric has passed the 16-bit
    // limit and the other has not: for a = -32759 and b = 32760 the difference -65519 wraps to 17,
    // so a wins although it is the smaller number. This holds while the true values are less than
    // 32768 apart. The relation is not transitive, so the order in which callers combine items is
    // part of their result.
    return wrap16(int32_t(a) - int32_t(b)) > 0 ? a : b;
}

// im² + re², im first.
inline float norm_sq(const tessel_32fc_t& v)
{
    // There is no scaling against overflow: a part of about 1.9e19 or more squares to infinity,
    // and a very small one such as 1e-23 squares to zero. The kernels built on this inherit both
    // limits.
    return v.imag() * v.imag() + v.real() * v.real();
}

// The platform's complex product with its handling of infinite and
// not-a-number parts.
inline tessel_32fc_t cmul(const tessel_32fc_t& a, const tessel_32fc_t& b)
{
    // Slower than the plain formula because of its checks, so product_block calls it for selected
    // points and the dot products for an odd last point.
    return a * b;
}

// Family 1 and 2 shapes shared by the "_a" and "_u" kernels.
template <typename T, typename Op>
inline void binary_map(T* c, const T* a, const T* b, unsigned int n, Op op)
{
    // Point i is read in full before point i is written and no other point is touched, so c may be
    // the same array as a or b. An overlap shifted by some points would feed results back in as
    // inputs.
    for (unsigned int i = 0; i < n; i++)
        c[i] = op(a[i], b[i]);
}

// Input and output types may differ, which lets the conversions and the part extractions share
// this loop. The in-place kernels pass the same array as out and in.
template <typename Out, typename In, typename Op>
inline void unary_map(Out* out, const In* in, unsigned int n, Op op)
{
    for (unsigned int i = 0; i < n; i++)
        out[i] = op(in[i]);
}

// Complex products over a block at a time: the plain formula first, in a loop
// the compiler can vectorise, then the platform's full product for the rare
// points where both parts came out not-a-number (infinite operands), which
// is exactly where the two differ. A block's inputs are all read before its
// outputs are written, so the output may be the first input.
const unsigned int PRODUCT_BLOCK = 64;

// b is a callable from point index to second factor, so one body serves both an array and a
// repeated scalar. With conjugate set the second factor is conjugated in both passes: for a = 1+2i
// and b = 3+4i the result is -5+10i without it and 11+2i with it.
template <typename ScalarOrArray>
inline void product_block(tessel_32fc_t* c, const tessel_32fc_t* a, ScalarOrArray b, unsigned int n,
                          bool conjugate)
{
    // The block's results wait here until the whole block is settled, because the second pass has
    // to read the original a and b again.
    float re[PRODUCT_BLOCK], im[PRODUCT_BLOCK];
    for (unsigned int base = 0; base < n; base += PRODUCT_BLOCK) {
        // The last block may be short: n = 100 gives blocks of 64 and 36. Subtracting base from n,
        // rather than adding to base, cannot wrap because base < n.
        const unsigned int m = n - base < PRODUCT_BLOCK ? n - base : PRODUCT_BLOCK;
        int both_nan = 0;
        for (unsigned int k = 0; k < m; k++) {
            const tessel_32fc_t y = b(base + k);
            const float ar = a[base + k].real(), ai = a[base + k].imag();
            // Conjugation is a sign change on the second factor, so the two formulas below stay
            // the same for both uses.
            const float br = y.real(), bi = conjugate ? -y.imag() : y.imag();
            re[k] = ar * br - ai * bi;
            im[k] = ar * bi + ai * br;
            // Bitwise operators instead of && and || keep the loop free of branches, which
            // vectorising needs. The flag records that some point of the block needs the second
            // pass, not which one.
            both_nan |= (re[k] != re[k]) & (im[k] != im[k]);
        }
        // With ordinary finite data the flag stays 0 and the block costs no calls of cmul.
        if (both_nan) {
            for (unsigned int k = 0; k < m; k++) {
                // Both parts must be not-a-number for the full product to be taken. For example
                // (inf + inf i) times (1 + 0i) has inf * 0 in each part, so the plain formula
                // loses both. A point with one not-a-number part keeps its plain result.
                if (re[k] != re[k] && im[k] != im[k]) {
                    const tessel_32fc_t y = b(base + k);
                    // Here the conjugate is taken on the complex value itself, which matches the
                    // negated bi of the first pass.
                    const tessel_32fc_t p = cmul(a[base + k], conjugate ? std::conj(y) : y);
                    re[k] = p.real();
                    im[k] = p.imag();
                }
            }
        }
        // Storing must stay after the second pass: if c is a, an earlier store would destroy the
        // operands that cmul reads.
        for (unsigned int k = 0; k < m; k++)
            c[base + k] = tessel_32fc_t(re[k], im[k]);
    }
}

// The lambda holds the pointer, so b is read at the moment each block needs it, again before that
// block is stored.
inline void multiply_32fc(tessel_32fc_t* c, const tessel_32fc_t* a, const tessel_32fc_t* b,
                          unsigned int n)
{
    product_block(
        c, a, [b](unsigned int i) { return b[i]; }, n, false);
}

// Gives a times the conjugate of b; the first factor is left as it is.
inline void multiply_conjugate_32fc(tessel_32fc_t* c, const tessel_32fc_t* a,
                                    const tessel_32fc_t* b, unsigned int n)
{
    product_block(
        c, a, [b](unsigned int i) { return b[i]; }, n, true);
}

// The callable ignores the index and hands out its own copy of s for every point.
inline void scalar_multiply_32fc(tessel_32fc_t* c, const tessel_32fc_t* a, tessel_32fc_t s,
                                 unsigned int n)
{
    product_block(
        c, a, [s](unsigned int) { return s; }, n, false);
}

// Negation flips the sign even of a zero, so an imaginary part of +0 becomes -0, which atan2 can
// tell apart.
inline void conjugate_32fc(tessel_32fc_t* c, const tessel_32fc_t* a, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++)
        c[i] = tessel_32fc_t(a[i].real(), -a[i].imag());
}

// Plain square root of norm_sq, without the rescaling of a hypot function, so 3+4i gives 5 but
// parts around 1e20 give infinity although their magnitude would fit.
inline void magnitude_32f(float* out, const tessel_32fc_t* in, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++)
        out[i] = std::sqrt(norm_sq(in[i]));
}

// Skips the square root, so 3+4i gives 25. Comparisons of magnitudes come out the same on these
// values at less cost.
inline void magnitude_squared_32f(float* out, const tessel_32fc_t* in, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++)
        out[i] = norm_sq(in[i]);
}

// A single running sum in index order. Splitting it into partial sums would round differently and
// change the last bits. With n = 0 the result is 0.
inline float dot_prod_32f(const float* a, const float* b, unsigned int n)
{
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; i++)
        sum = sum + a[i] * b[i];
    return sum;
}

// Two partial sums, over the even and the odd points of the leading pairs,
// then an odd last point's full product.
inline tessel_32fc_t dot_prod_32fc(const tessel_32fc_t* a, const tessel_32fc_t* b, unsigned int n)
{
    float sum_re[2] = {0.0f, 0.0f};
    float sum_im[2] = {0.0f, 0.0f};
    // For n = 5 there are 2 pairs: points 0 and 2 go to the first partial sum, 1 and 3 to the
    // second, and point 4 is added at the end.
    const unsigned int pairs = n / 2;
    for (unsigned int k = 0; k < pairs; k++) {
        // h picks the partial sum, so each of the two grows independently of the other. This
        // grouping decides the rounding and has to be kept if the loop is rewritten.
        for (unsigned int h = 0; h < 2; h++) {
            const tessel_32fc_t& x = a[2 * k + h];
            const tessel_32fc_t& y = b[2 * k + h];
            // The plain formula is used for the pairs, so infinite operands can give not-a-number
            // here, while the odd last point goes through cmul.
            sum_re[h] = sum_re[h] + (x.real() * y.real() - x.imag() * y.imag());
            sum_im[h] = sum_im[h] + (x.real() * y.imag() + x.imag() * y.real());
        }
    }
    tessel_32fc_t result(sum_re[0] + sum_re[1], sum_im[0] + sum_im[1]);
    // The test also protects n - 1: it is false for n = 0, where the result stays 0+0i.
    if (n % 2 != 0)
        result = cmul(a[n - 1], b[n - 1]) + result;
    return result;
}

// Sums a times the conjugate of b, in the same grouping as dot_prod_32fc: two partial sums over
// the pairs, then an odd last point.
inline tessel_32fc_t conjugate_dot_prod_32fc(const tessel_32fc_t* a, const tessel_32fc_t* b,
                                             unsigned int n)
{
    float sum_re[2] = {0.0f, 0.0f};
    float sum_im[2] = {0.0f, 0.0f};
    const unsigned int pairs = n / 2;
    for (unsigned int k = 0; k < pairs; k++) {
        for (unsigned int h = 0; h < 2; h++) {
            const tessel_32fc_t& x = a[2 * k + h];
            const tessel_32fc_t& y = b[2 * k + h];
            // Multiplying out (ar + ai i)(br - bi i) gives ar*br + ai*bi for the real part and
            // ai*br - ar*bi for the imaginary one: 1+2i with 3+4i adds 11+2i.
            sum_re[h] = sum_re[h] + (x.real() * y.real() + x.imag() * y.imag());
            sum_im[h] = sum_im[h] + (x.imag() * y.real() - x.real() * y.imag());
        }
    }
    tessel_32fc_t result(sum_re[0] + sum_re[1], sum_im[0] + sum_im[1]);
    // The conjugate is formed explicitly because cmul has no conjugating form; the sign convention
    // then agrees with the loop.
    if (n % 2 != 0)
        result = cmul(a[n - 1], std::conj(b[n - 1])) + result;
    return result;
}

// Scales, limits to the 8-bit range, then truncates: 126.9 gives 126 and 300 gives 127.
// Not-a-number fails both limit tests and becomes 0 in trunc8.
inline int8_t convert_8i(float v, float s)
{
    // The limits apply to the scaled value, so s decides which inputs saturate: with s = 128,
    // every v above 127/128 gives 127.
    const float x = s * v;
    if (x > 127.0f)
        return 127;
    if (x < -128.0f)
        return -128;
    return trunc8(x);
}

// Limited first, then rounded in the current rounding mode.
inline int16_t convert_16i(float v, float s)
{
    // Not-a-number is taken out first, since it would pass through both limits and converting it
    // to an integer is undefined.
    float x = s * v;
    if (x != x)
        return 0;
    // Limiting before rounding keeps the result in range in any rounding mode: 32767.4 becomes
    // 32767 and cannot be rounded up to 32768.
    x = x > 32767.0f ? 32767.0f : x;
    x = x < -32768.0f ? -32768.0f : x;
    // rint follows the thread's rounding mode. In the default mode ties go to the even integer, so
    // 2.5 gives 2 and 3.5 gives 4, unlike the truncation of the 8-bit and 32-bit conversions.
    return static_cast<int16_t>(std::rint(x));
}

// Truncates toward zero with saturation. The two tests leave out x equal to 2147483648 or
// -2147483648 and not-a-number, which trunc32 settles as INT32_MAX, INT32_MIN and 0.
inline int32_t convert_32i(float v, float s)
{
    const float x = s * v;
    if (x > 2147483648.0f)
        return INT32_MAX;
    if (x < -2147483648.0f)
        return INT32_MIN;
    return trunc32(x);
}

// Multiplies by a reciprocal computed once: with s = 128, r is 0.0078125 and an input of 64 gives
// 0.5. When 1/s is not exact the result can differ in the last bit from a true division. A 32-bit
// integer beyond 2^24 in size may also be rounded on its way to float.
template <typename In>
inline void scaled_convert_32f(float* out, const In* in, float s, unsigned int n)
{
    const float r = 1.0f / s;
    for (unsigned int i = 0; i < n; i++)
        out[i] = r * static_cast<float>(in[i]);
}

} // namespace

// Family 1: element-wise on two inputs.

void tessel_32f_x2_add_32f_a_generic(float* c, const float* a, const float* b, unsigned int n)
{
    // As c, a and b may be one array, this can add in place or double an array.
    binary_map(c, a, b, n, [](float x, float y) { return x + y; });
}
// The same loop as the "_a" kernel: nothing here depends on more than the natural alignment of a
// float, so the two give equal results on equal data.
void tessel_32f_x2_add_32f_u_generic(float* c, const float* a, const float* b, unsigned int n)
{
    binary_map(c, a, b, n, [](float x, float y) { return x + y; });
}
void tessel_32f_x2_subtract_32f_a_generic(float* c, const float* a, const float* b, unsigned int n)
{
    binary_map(c, a, b, n, [](float x, float y) { return x - y; });
}
void tessel_32f_x2_multiply_32f_a_generic(float* c, const float* a, const float* b, unsigned int n)
{
    binary_map(c, a, b, n, [](float x, float y) { return x * y; });
}
void tessel_32f_x2_multiply_32f_u_generic(float* c, const float* a, const float* b, unsigned int n)
{
    binary_map(c, a, b, n, [](float x, float y) { return x * y; });
}
void tessel_32f_x2_divide_32f_a_generic(float* c, const float* a, const float* b, unsigned int n)
{
    // Divides directly rather than through a reciprocal, so each quotient is rounded once. A zero
    // divisor follows the float rules: infinity, or not-a-number for 0/0.
    binary_map(c, a, b, n, [](float x, float y) { return x / y; });
}
void tessel_32f_x2_max_32f_a_generic(float* c, const float* a, const float* b, unsigned int n)
{
    // The comparison is false when either value is not-a-number, so y is returned: a not-a-number
    // in a is dropped, one in b is passed on. Swapping the operands would change this.
    binary_map(c, a, b, n, [](float x, float y) { return x > y ? x : y; });
}
void tessel_32f_x2_min_32f_a_generic(float* c, const float* a, const float* b, unsigned int n)
{
    // As in the maximum, a false comparison returns y, so a not-a-number survives from b but not
    // from a.
    binary_map(c, a, b, n, [](float x, float y) { return x < y ? x : y; });
}
void tessel_64f_x2_max_64f_a_generic(double* c, const double* a, const double* b, unsigned int n)
{
    // Keeps the rule of the single-precision maximum for not-a-number and for zeros of opposite
    // sign: the second input wins.
    binary_map(c, a, b, n, [](double x, double y) { return x > y ? x : y; });
}
void tessel_64f_x2_min_64f_a_generic(double* c, const double* a, const double* b, unsigned int n)
{
    // A tie or a not-a-number gives the value from b, as in the single-precision minimum.
    binary_map(c, a, b, n, [](double x, double y) { return x < y ? x : y; });
}
void tessel_32i_x2_and_32i_a_generic(int32_t* c, const int32_t* a, const int32_t* b, unsigned int n)
{
    binary_map(c, a, b, n, [](int32_t x, int32_t y) { return x & y; });
}
void tessel_32i_x2_or_32i_a_generic(int32_t* c, const int32_t* a, const int32_t* b, unsigned int n)
{
    binary_map(c, a, b, n, [](int32_t x, int32_t y) { return x | y; });
}
// Two real products with no cross terms. Treating b as b+0i in a complex product would bring in
// products with zero, and an infinite part would then spoil the other: here (inf + 1i) times 2 is
// inf + 2i.
void tessel_32fc_32f_multiply_32fc_a_generic(tessel_32fc_t* c, const tessel_32fc_t* a,
                                             const float* b, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++)
        c[i] = tessel_32fc_t(a[i].real() * b[i], a[i].imag() * b[i]);
}

// Family 2: one float input and a scalar.

void tessel_32f_s32f_multiply_32f_a_generic(float* c, const float* a, float s, unsigned int n)
{
    unary_map(c, a, n, [s](float x) { return x * s; });
}
void tessel_32f_s32f_multiply_32f_u_generic(float* c, const float* a, float s, unsigned int n)
{
    unary_map(c, a, n, [s](float x) { return x * s; });
}
// Works in place and divides through the reciprocal: s = 4 gives r = 0.25. With s = 0, r is
// infinite, so zero elements become not-a-number and the others infinite.
void tessel_32f_s32f_normalize_a_generic(float* vec, float s, unsigned int n)
{
    const float r = 1.0f / s;
    unary_map(vec, vec, n, [r](float x) { return r * x; });
}
void tessel_32f_s32f_power_32f_a_generic(float* c, const float* a, float power, unsigned int n)
{
    // The special cases are those of the library's pow: a negative x with a power that is not an
    // integer gives not-a-number, and a power of 0 gives 1.
    unary_map(c, a, n, [power](float x) { return std::pow(x, power); });
}
void tessel_32f_sqrt_32f_a_generic(float* c, const float* a, unsigned int n)
{
    // A negative element gives not-a-number; no error is reported.
    unary_map(c, a, n, [](float x) { return std::sqrt(x); });
}

// Family 3: complex arithmetic.

void tessel_32fc_x2_multiply_32fc_a_generic(tessel_32fc_t* c, const tessel_32fc_t* a,
                                            const tessel_32fc_t* b, unsigned int n)
{
    multiply_32fc(c, a, b, n);
}
void tessel_32fc_x2_multiply_32fc_u_generic(tessel_32fc_t* c, const tessel_32fc_t* a,
                                            const tessel_32fc_t* b, unsigned int n)
{
    multiply_32fc(c, a, b, n);
}
void tessel_32fc_x2_multiply_conjugate_32fc_a_generic(tessel_32fc_t* c, const tessel_32fc_t* a,
                                                      const tessel_32fc_t* b, unsigned int n)
{
    multiply_conjugate_32fc(c, a, b, n);
}
void tessel_32fc_x2_multiply_conjugate_32fc_u_generic(tessel_32fc_t* c, const tessel_32fc_t* a,
                                                      const tessel_32fc_t* b, unsigned int n)
{
    multiply_conjugate_32fc(c, a, b, n);
}
void tessel_32fc_s32fc_multiply_32fc_a_generic(tessel_32fc_t* c, const tessel_32fc_t* a,
                                               tessel_32fc_t s, unsigned int n)
{
    scalar_multiply_32fc(c, a, s, n);
}
void tessel_32fc_s32fc_multiply_32fc_u_generic(tessel_32fc_t* c, const tessel_32fc_t* a,
                                               tessel_32fc_t s, unsigned int n)
{
    scalar_multiply_32fc(c, a, s, n);
}
void tessel_32fc_conjugate_32fc_a_generic(tessel_32fc_t* c, const tessel_32fc_t* a, unsigned int n)
{
    conjugate_32fc(c, a, n);
}
void tessel_32fc_conjugate_32fc_u_generic(tessel_32fc_t* c, const tessel_32fc_t* a, unsigned int n)
{
    conjugate_32fc(c, a, n);
}
// The parts of 8-bit integers are exact in float and their products finite,
// so the plain formula is the complex product.
void tessel_8ic_x2_multiply_conjugate_16ic_a_generic(tessel_16ic_t* c, const tessel_8ic_t* a,
                                                     const tessel_8ic_t* b, unsigned int n)
{
    // The largest real part comes from four parts of -128: 16384 + 16384 = 32768, one past the
    // 16-bit range, which trunc16 wraps to -32768. Every other combination fits, and as the sums
    // are whole numbers the truncation loses nothing.
    for (unsigned int i = 0; i < n; i++) {
        const float ar = a[i].re, ai = a[i].im, br = b[i].re, bi = b[i].im;
        const float re = ar * br + ai * bi;
        const float im = ai * br - ar * bi;
        c[i].re = trunc16(re);
        c[i].im = trunc16(im);
    }
}
// The same conjugate product as the 16-bit kernel, kept in float and scaled by the reciprocal of
// s, so nothing wraps. The unscaled parts are exact; rounding enters with r and the final
// products.
void tessel_8ic_x2_s32f_multiply_conjugate_32fc_a_generic(tessel_32fc_t* c, const tessel_8ic_t* a,
                                                          const tessel_8ic_t* b, float s,
                                                          unsigned int n)
{
    const float r = 1.0f / s;
    for (unsigned int i = 0; i < n; i++) {
        const float ar = a[i].re, ai = a[i].im, br = b[i].re, bi = b[i].im;
        const float re = ar * br + ai * bi;
        const float im = ai * br - ar * bi;
        c[i] = tessel_32fc_t(re * r, im * r);
    }
}
// The angle is atan2f(im, re): 1 + 0i to the power 1 stays 1 + 0i.
void tessel_32fc_s32f_power_32fc_a_generic(tessel_32fc_t* c, const tessel_32fc_t* a, float power,
                                           unsigned int n)
{
    // The magnitude to a power equals its square to half that power, which saves a square root for
    // each point.
    const float half_power = power * 0.5f;
    for (unsigned int i = 0; i < n; i++) {
        const float theta = std::atan2(a[i].imag(), a[i].real());
        // For 0+2i and power 2: norm_sq is 4, half_power is 1, so m is 4; the angle is twice pi/2,
        // and the result is close to -4 + 0i.
        const float m = std::pow(norm_sq(a[i]), half_power);
        const float angle = power * theta;
        c[i] = tessel_32fc_t(m * std::cos(angle), m * std::sin(angle));
    }
}

// Family 4: measures of complex points.

void tessel_32fc_magnitude_32f_a_generic(float* out, const tessel_32fc_t* in, unsigned int n)
{
    magnitude_32f(out, in, n);
}
void tessel_32fc_magnitude_32f_u_generic(float* out, const tessel_32fc_t* in, unsigned int n)
{
    magnitude_32f(out, in, n);
}
void tessel_32fc_magnitude_squared_32f_a_generic(float* out, const tessel_32fc_t* in,
                                                 unsigned int n)
{
    magnitude_squared_32f(out, in, n);
}
void tessel_32fc_magnitude_squared_32f_u_generic(float* out, const tessel_32fc_t* in,
                                                 unsigned int n)
{
    magnitude_squared_32f(out, in, n);
}
// The scaled magnitude is truncated and then wraps rather than saturates: 3+4i with s = 100 gives
// 500, but a magnitude of 1.5 with s = 32768 gives 49152, stored as -16384.
void tessel_32fc_s32f_magnitude_16i_a_generic(int16_t* out, const tessel_32fc_t* in, float s,
                                              unsigned int n)
{
    for (unsigned int i = 0; i < n; i++)
        out[i] = trunc16(std::sqrt(norm_sq(in[i])) * s);
}
// Scaling by a power of two and back brings the squares near 1 without a rounding error of its
// own. The result can exceed the 16-bit range: both parts at -32768 give about 46340.9, truncated
// to 46340 and wrapped to -19196.
void tessel_16ic_magnitude_16i_a_generic(int16_t* out, const tessel_16ic_t* in, unsigned int n)
{
    const float scale = 1.0f / 32768.0f; // 2^-15, exact
    for (unsigned int i = 0; i < n; i++) {
        const float x = static_cast<float>(in[i].re) * scale;
        const float y = static_cast<float>(in[i].im) * scale;
        out[i] = trunc16(std::sqrt(y * y + x * x) * 32768.0f);
    }
}
// The scale is applied to each part before squaring, so its rounding enters both squares; moving
// it after the square root could change the last bits.
void tessel_16ic_s32f_magnitude_32f_a_generic(float* out, const tessel_16ic_t* in, float s,
                                              unsigned int n)
{
    const float r = 1.0f / s;
    for (unsigned int i = 0; i < n; i++) {
        const float x = r * static_cast<float>(in[i].re);
        const float y = r * static_cast<float>(in[i].im);
        out[i] = std::sqrt(y * y + x * x);
    }
}
// The angle lies between -pi and pi before scaling, so s equal to pi maps it to about -1 to 1. The
// point 0+0i gives angle 0 instead of an error.
void tessel_32fc_s32f_atan2_32f_a_generic(float* out, const tessel_32fc_t* in, float s,
                                          unsigned int n)
{
    const float r = 1.0f / s;
    for (unsigned int i = 0; i < n; i++)
        out[i] = std::atan2(in[i].imag(), in[i].real()) * r;
}
void tessel_32fc_s32f_power_spectrum_32f_a_generic(float* out, const tessel_32fc_t* in, float s,
                                                   unsigned int n)
{
    const float r = 1.0f / s;
    for (unsigned int i = 0; i < n; i++) {
        const float x = r * in[i].real();
        const float y = r * in[i].imag();
        const float p = y * y + x * x;
        // Adding 1e-20 keeps the logarithm finite for a zero point, which comes out at about -200.
        // For p = 100 the term vanishes in rounding and the result is 20.
        out[i] = 10.0f * std::log10(static_cast<float>(static_cast<double>(p) + 1e-20));
    }
}
void tessel_32fc_s32f_x2_power_spectral_density_32f_a_generic(float* out, const tessel_32fc_t* in,
                                                              float normalization, float rbw,
                                                              unsigned int n)
{
    const float r = 1.0f / normalization;
    // The reciprocal is formed in float and widened afterwards, so it carries float rounding;
    // dividing in double would give slightly different results.
    const double inv_rbw = static_cast<double>(1.0f / rbw);
    for (unsigned int i = 0; i < n; i++) {
        const float x = r * in[i].real();
        const float y = r * in[i].imag();
        const float p = y * y + x * x;
        // The tiny term is added before the bandwidth factor, so it is scaled too. For p = 100 and
        // rbw = 10, d is 10 and the result is 10.
        const double d = (static_cast<double>(p) + 1e-20) * inv_rbw;
        out[i] = 10.0f * std::log10(static_cast<float>(d));
    }
}
void tessel_32fc_x2_square_dist_32f_a_generic(float* target, const tessel_32fc_t* src0,
                                              const tessel_32fc_t* points, unsigned int num_bytes)
{
    // The count is in bytes, not points: 20 bytes at 8 a point make 2 points, and the remaining 4
    // bytes are ignored.
    const unsigned int n = num_bytes / sizeof(tessel_32fc_t);
    // Returning here avoids reading src0[0] when there are no points, so src0 need not hold
    // anything then.
    if (n == 0)
        return;
    // src0 supplies one reference point for the whole loop. The local copy keeps it fixed even if
    // target is written over it. With 1+1i and a point 4+5i the result is 16 + 9 = 25.
    const tessel_32fc_t c = src0[0];
    for (unsigned int i = 0; i < n; i++) {
        const float di = c.imag() - points[i].imag();
        const float dr = c.real() - points[i].real();
        target[i] = di * di + dr * dr;
    }
}
void tessel_32fc_x2_s32f_square_dist_scalar_mult_32f_a_generic(float* target,
                                                               const tessel_32fc_t* src0,
                                                               const tessel_32fc_t* points, float s,
                                                               unsigned int num_bytes)
{
    // Again a byte count; a partial point at the end is dropped.
    const unsigned int n = num_bytes / sizeof(tessel_32fc_t);
    if (n == 0)
        return;
    const tessel_32fc_t c = src0[0];
    for (unsigned int i = 0; i < n; i++) {
        const float di = c.imag() - points[i].imag();
        const float dr = c.real() - points[i].real();
        // The scale is applied to the finished sum, so it is rounded once, not once for each
        // square.
        target[i] = (di * di + dr * dr) * s;
    }
}

// Family 5: reductions, the result in the first element of each output.

void tessel_32f_x2_dot_prod_32f_a_generic(float* result, const float* a, const float* b,
                                          unsigned int n)
{
    *result = dot_prod_32f(a, b, n);
}
// Gives the same value as the "_a" kernel, rounding included, because both run dot_prod_32f. The
// sum is complete before result is written.
void tessel_32f_x2_dot_prod_32f_u_generic(float* result, const float* a, const float* b,
                                          unsigned int n)
{
    *result = dot_prod_32f(a, b, n);
}
void tessel_32f_accumulator_s32f_a_generic(float* result, const float* in, unsigned int n)
{
    // Summed one by one in index order; small items added to a large running sum lose low bits, so
    // reordering would alter the result. No items give 0.
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; i++)
        sum = sum + in[i];
    *result = sum;
}
// Both variants count points, so that a caller switching on alignment gets
// the same length from either.
void tessel_32fc_x2_dot_prod_32fc_a_generic(tessel_32fc_t* result, const tessel_32fc_t* a,
                                            const tessel_32fc_t* b, unsigned int num_points)
{
    *result = dot_prod_32fc(a, b, num_points);
}
void tessel_32fc_x2_dot_prod_32fc_u_generic(tessel_32fc_t* result, const tessel_32fc_t* a,
                                            const tessel_32fc_t* b, unsigned int num_points)
{
    *result = dot_prod_32fc(a, b, num_points);
}
// Unlike the plain complex dot product, the length here is in bytes and is turned into points
// before the call: 40 bytes are 5 points, two pairs and an odd last one.
void tessel_32fc_x2_conjugate_dot_prod_32fc_a_generic(tessel_32fc_t* result, const tessel_32fc_t* a,
                                                      const tessel_32fc_t* b,
                                                      unsigned int num_bytes)
{
    *result = conjugate_dot_prod_32fc(a, b, num_bytes / sizeof(tessel_32fc_t));
}
void tessel_32fc_x2_conjugate_dot_prod_32fc_u_generic(tessel_32fc_t* result, const tessel_32fc_t* a,
                                                      const tessel_32fc_t* b,
                                                      unsigned int num_bytes)
{
    *result = conjugate_dot_prod_32fc(a, b, num_bytes / sizeof(tessel_32fc_t));
}
void tessel_32f_index_max_16u_a_generic(uint32_t* target, const float* src0, unsigned int n)
{
    // With no items target is left untouched, so the caller has to set it beforehand if it reads
    // it in that case.
    if (n == 0)
        return;
    float best = src0[0];
    uint32_t index = 0;
    for (unsigned int i = 1; i < n; i++) {
        // Strictly greater, so the first of equal maxima wins: {1, 7, 7} gives 1. A not-a-number
        // later in the array never wins, but one at index 0 stays best, as nothing compares
        // greater than it, and the index is 0.
        if (src0[i] > best) {
            best = src0[i];
            index = i;
        }
    }
    *target = index;
}
void tessel_32fc_index_max_16u_a_generic(uint32_t* target, const tessel_32fc_t* src0,
                                         unsigned int num_bytes)
{
    const unsigned int n = num_bytes / sizeof(tessel_32fc_t);
    // Starting at 0 rather than at the first point means that empty input, or points that are all
    // zero, give index 0, and target is written in every case. A not-a-number at any position is
    // passed over, the first included.
    float best = 0.0f;
    uint32_t index = 0;
    for (unsigned int i = 0; i < n; i++) {
        // Squared magnitudes have the same order as magnitudes, so the square root is spared.
        const float m = norm_sq(src0[i]);
        if (m > best) {
            best = m;
            index = i;
        }
    }
    *target = index;
}
void tessel_32f_s32f_stddev_32f_a_generic(float* stddev, const float* in, float mean,
                                          unsigned int n)
{
    // Zero items would otherwise divide 0 by 0; the result is defined as 0 instead.
    if (n == 0) {
        *stddev = 0.0f;
        return;
    }
    // Uses the mean of the squares minus the square of the mean, divided by n and not n - 1. The
    // caller's mean has to be that of the same items: {1, 3} with mean 2 gives 10/2 - 4 = 1, so 1.
    float sum_sq = 0.0f;
    for (unsigned int i = 0; i < n; i++)
        sum_sq = sum_sq + in[i] * in[i];
    *stddev = std::sqrt(sum_sq / static_cast<float>(n) - mean * mean);
}
void tessel_32f_stddev_and_mean_32f_x2_a_generic(float* stddev, float* mean, const float* in,
                                                 unsigned int n)
{
    if (n == 0) {
        *stddev = 0.0f;
        *mean = 0.0f;
        return;
    }
    float sum_sq = 0.0f;
    float sum = 0.0f;
    // Both sums are gathered in one pass, and the mean is worked out afterwards from sum, so none
    // has to be passed in.
    for (unsigned int i = 0; i < n; i++) {
        sum_sq = sum_sq + in[i] * in[i];
        sum = sum + in[i];
    }
    const float count = static_cast<float>(n);
    const float m = sum / count;
    *stddev = std::sqrt(sum_sq / count - m * m);
    *mean = m;
}
// Limits each item from below, evaluates a polynomial on it and adds the results.
// center_point_array must hold five coefficients: entries 0 to 3 go with x to the powers 1 to 4,
// entry 4 is the constant term.
void tessel_32f_x3_sum_of_poly_32f_a_generic(float* target, const float* src0,
                                             const float* center_point_array, const float* cutoff,
                                             unsigned int num_bytes)
{
    const unsigned int n = num_bytes / sizeof(float);
    const float* c = center_point_array;
    // Read even when there are no items, so cutoff must point to a value in that case too.
    const float cut = *cutoff;
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; i++) {
        // An item that is not-a-number fails the comparison and is replaced by the cutoff.
        const float x = src0[i] > cut ? src0[i] : cut;
        const float q = x * x;
        // The brackets fix the order of the roundings, so regrouping changes the last bits. With
        // all coefficients 1 and x = 2: q = 4, then (4 + 2) + 8 + 16 = 30, and the constant makes
        // it 31 for a single item.
        const float term = ((q * c[1] + x * c[0]) + x * q * c[2]) + q * q * c[3];
        sum = sum + term;
    }
    *target = sum + static_cast<float>(n) * c[4];
}
// Averages the items that do not stand out. The first pass finds the mean, the second averages the
// items no higher than mean plus exclusion. For {1, 1, 1, 9} and exclusion 0 the mean is 3, the 9
// is left out, and the result is 1.
void tessel_32f_s32f_calc_spectral_noise_floor_32f_a_generic(float* noise_floor, const float* in,
                                                             float exclusion, unsigned int n)
{
    // There is no mean of nothing, so the caller receives not-a-number as the sign of empty input.
    if (n == 0) {
        *noise_floor = NAN;
        return;
    }
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; i++)
        sum = sum + in[i];
    const float threshold = sum / static_cast<float>(n) + exclusion;
    float below_sum = 0.0f;
    // Can stay 0, for instance when a negative exclusion puts the threshold below every item, or
    // when a not-a-number item spoils the mean and no comparison holds. The threshold is then
    // returned, which avoids 0/0.
    unsigned int below = 0;
    for (unsigned int i = 0; i < n; i++) {
        if (in[i] <= threshold) {
            below_sum = below_sum + in[i];
            below++;
        }
    }
    *noise_floor = below != 0 ? below_sum / static_cast<float>(below) : threshold;
}

// Family 6: conversions.

void tessel_64f_convert_32f_a_generic(float* out, const double* in, unsigned int n)
{
    // Narrowing rounds to float in the thread's current rounding mode.
    unary_map(out, in, n, [](double x) { return static_cast<float>(x); });
}
void tessel_64f_convert_32f_u_generic(float* out, const double* in, unsigned int n)
{
    unary_map(out, in, n, [](double x) { return static_cast<float>(x); });
}
void tessel_32f_convert_64f_a_generic(double* out, const float* in, unsigned int n)
{
    // Every float has an exact double, so widening loses nothing and narrowing again gives back
    // the same number.
    unary_map(out, in, n, [](float x) { return static_cast<double>(x); });
}
void tessel_32f_convert_64f_u_generic(double* out, const float* in, unsigned int n)
{
    unary_map(out, in, n, [](float x) { return static_cast<double>(x); });
}
void tessel_16i_s32f_convert_32f_a_generic(float* out, const int16_t* in, float s, unsigned int n)
{
    // A true division for each item, rounded once, where the 8-bit and 32-bit conversions multiply
    // by a rounded reciprocal. Replacing it would change the last bit for scales whose reciprocal
    // is not exact, such as 3.
    unary_map(out, in, n, [s](int16_t x) { return static_cast<float>(x) / s; });
}
void tessel_16i_s32f_convert_32f_u_generic(float* out, const int16_t* in, float s, unsigned int n)
{
    unary_map(out, in, n, [s](int16_t x) { return static_cast<float>(x) / s; });
}
void tessel_8i_s32f_convert_32f_a_generic(float* out, const int8_t* in, float s, unsigned int n)
{
    // In has no effect on the arithmetic beyond the conversion to float, so the 8-bit and 32-bit
    // kernels share one helper. All 8-bit values are exact in float.
    scaled_convert_32f(out, in, s, n);
}
void tessel_8i_s32f_convert_32f_u_generic(float* out, const int8_t* in, float s, unsigned int n)
{
    scaled_convert_32f(out, in, s, n);
}
void tessel_32i_s32f_convert_32f_a_generic(float* out, const int32_t* in, float s, unsigned int n)
{
    scaled_convert_32f(out, in, s, n);
}
void tessel_32i_s32f_convert_32f_u_generic(float* out, const int32_t* in, float s, unsigned int n)
{
    scaled_convert_32f(out, in, s, n);
}
void tessel_32f_s32f_convert_8i_a_generic(int8_t* out, const float* in, float s, unsigned int n)
{
    // The lambda carries s by value into the loop; limiting and truncation happen for each item in
    // convert_8i.
    unary_map(out, in, n, [s](float x) { return convert_8i(x, s); });
}
void tessel_32f_s32f_convert_8i_u_generic(int8_t* out, const float* in, float s, unsigned int n)
{
    unary_map(out, in, n, [s](float x) { return convert_8i(x, s); });
}
void tessel_32f_s32f_convert_16i_a_generic(int16_t* out, const float* in, float s, unsigned int n)
{
    // The one float-to-integer conversion of this family that rounds instead of truncating, so 1.7
    // gives 2 here and 1 in the 8-bit and 32-bit kernels.
    unary_map(out, in, n, [s](float x) { return convert_16i(x, s); });
}
void tessel_32f_s32f_convert_16i_u_generic(int16_t* out, const float* in, float s, unsigned int n)
{
    unary_map(out, in, n, [s](float x) { return convert_16i(x, s); });
}
void tessel_32f_s32f_convert_32i_a_generic(int32_t* out, const float* in, float s, unsigned int n)
{
    unary_map(out, in, n, [s](float x) { return convert_32i(x, s); });
}
void tessel_32f_s32f_convert_32i_u_generic(int32_t* out, const float* in, float s, unsigned int n)
{
    unary_map(out, in, n, [s](float x) { return convert_32i(x, s); });
}
void tessel_8i_convert_16i_a_generic(int16_t* out, const int8_t* in, unsigned int n)
{
    // Moves the value into the high byte: -128 gives -32768 and 127 gives 32512, so the product
    // fits 16 bits. A multiplication is well defined for negative values, which a left shift was
    // not in older C++ standards.
    unary_map(out, in, n, [](int8_t x) { return static_cast<int16_t>(x * 256); });
}
void tessel_8i_convert_16i_u_generic(int16_t* out, const int8_t* in, unsigned int n)
{
    unary_map(out, in, n, [](int8_t x) { return static_cast<int16_t>(x * 256); });
}
void tessel_16i_convert_8i_a_generic(int8_t* out, const int16_t* in, unsigned int n)
{
    // Keeps the high byte. The shift carries the sign and so rounds down, not toward zero: 255
    // gives 0, but -1 gives -1. Values produced by the widening by 256 come back unchanged.
    unary_map(out, in, n, [](int16_t x) { return static_cast<int8_t>(x >> 8); });
}
void tessel_16i_convert_8i_u_generic(int8_t* out, const int16_t* in, unsigned int n)
{
    unary_map(out, in, n, [](int16_t x) { return static_cast<int8_t>(x >> 8); });
}

// Family 7: deinterleaving and interleaving.

void tessel_32fc_deinterleave_32f_x2_a_generic(float* i_buffer, float* q_buffer,
                                               const tessel_32fc_t* in, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        // Copying the point first means that the store to i_buffer cannot change the imaginary
        // part still to be stored.
        const tessel_32fc_t v = in[i];
        i_buffer[i] = v.real();
        q_buffer[i] = v.imag();
    }
}
void tessel_32fc_deinterleave_64f_x2_a_generic(double* i_buffer, double* q_buffer,
                                               const tessel_32fc_t* in, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        const tessel_32fc_t v = in[i];
        i_buffer[i] = v.real();
        q_buffer[i] = v.imag();
    }
}
void tessel_32fc_deinterleave_real_32f_a_generic(float* i_buffer, const tessel_32fc_t* in,
                                                 unsigned int n)
{
    unary_map(i_buffer, in, n, [](const tessel_32fc_t& v) { return v.real(); });
}
void tessel_32fc_deinterleave_imag_32f_a_generic(float* q_buffer, const tessel_32fc_t* in,
                                                 unsigned int n)
{
    unary_map(q_buffer, in, n, [](const tessel_32fc_t& v) { return v.imag(); });
}
void tessel_32fc_deinterleave_real_64f_a_generic(double* i_buffer, const tessel_32fc_t* in,
                                                 unsigned int n)
{
    unary_map(i_buffer, in, n,
              [](const tessel_32fc_t& v) { return static_cast<double>(v.real()); });
}
void tessel_32fc_s32f_deinterleave_real_16i_a_generic(int16_t* i_buffer, const tessel_32fc_t* in,
                                                      float s, unsigned int n)
{
    // Truncates and wraps at 16 bits, in contrast to the float-to-16-bit conversion, which limits
    // and rounds: a scaled value of 40000 gives -25536.
    unary_map(i_buffer, in, n, [s](const tessel_32fc_t& v) { return trunc16(s * v.real()); });
}
void tessel_16ic_deinterleave_16i_x2_a_generic(int16_t* i_buffer, int16_t* q_buffer,
                                               const tessel_16ic_t* in, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        const tessel_16ic_t v = in[i];
        i_buffer[i] = v.re;
        q_buffer[i] = v.im;
    }
}
void tessel_16ic_deinterleave_real_16i_a_generic(int16_t* i_buffer, const tessel_16ic_t* in,
                                                 unsigned int n)
{
    unary_map(i_buffer, in, n, [](const tessel_16ic_t& v) { return v.re; });
}
void tessel_16ic_deinterleave_real_8i_a_generic(int8_t* i_buffer, const tessel_16ic_t* in,
                                                unsigned int n)
{
    // The high byte of the real part, with the same rounding down as the 16-bit to 8-bit
    // conversion.
    unary_map(i_buffer, in, n,
              [](const tessel_16ic_t& v) { return static_cast<int8_t>(v.re >> 8); });
}
void tessel_16ic_s32f_deinterleave_32f_x2_a_generic(float* i_buffer, float* q_buffer,
                                                    const tessel_16ic_t* in, float s,
                                                    unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        const tessel_16ic_t v = in[i];
        // Divides each part by s, so every quotient is rounded once.
        i_buffer[i] = static_cast<float>(v.re) / s;
        q_buffer[i] = static_cast<float>(v.im) / s;
    }
}
void tessel_16ic_s32f_deinterleave_real_32f_a_generic(float* i_buffer, const tessel_16ic_t* in,
                                                      float s, unsigned int n)
{
    // Works through the reciprocal, so for a scale with no exact reciprocal the real parts can
    // differ in the last bit from those of the two-output kernel, which divides.
    const float r = 1.0f / s;
    unary_map(i_buffer, in, n,
              [r](const tessel_16ic_t& v) { return r * static_cast<float>(v.re); });
}
void tessel_8ic_deinterleave_16i_x2_a_generic(int16_t* i_buffer, int16_t* q_buffer,
                                              const tessel_8ic_t* in, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        const tessel_8ic_t v = in[i];
        i_buffer[i] = static_cast<int16_t>(v.re * 256);
        q_buffer[i] = static_cast<int16_t>(v.im * 256);
    }
}
void tessel_8ic_deinterleave_real_16i_a_generic(int16_t* i_buffer, const tessel_8ic_t* in,
                                                unsigned int n)
{
    // The factor 128 gives a range of -16384 to 16256, half the scale of the two-output kernel,
    // which multiplies by 256.
    unary_map(i_buffer, in, n,
              [](const tessel_8ic_t& v) { return static_cast<int16_t>(v.re * 128); });
}
void tessel_8ic_deinterleave_real_8i_a_generic(int8_t* i_buffer, const tessel_8ic_t* in,
                                               unsigned int n)
{
    unary_map(i_buffer, in, n, [](const tessel_8ic_t& v) { return v.re; });
}
void tessel_8ic_s32f_deinterleave_32f_x2_a_generic(float* i_buffer, float* q_buffer,
                                                   const tessel_8ic_t* in, float s, unsigned int n)
{
    const float r = 1.0f / s;
    for (unsigned int i = 0; i < n; i++) {
        const tessel_8ic_t v = in[i];
        i_buffer[i] = r * static_cast<float>(v.re);
        q_buffer[i] = r * static_cast<float>(v.im);
    }
}
void tessel_8ic_s32f_deinterleave_real_32f_a_generic(float* i_buffer, const tessel_8ic_t* in,
                                                     float s, unsigned int n)
{
    const float r = 1.0f / s;
    unary_map(i_buffer, in, n, [r](const tessel_8ic_t& v) { return r * static_cast<float>(v.re); });
}
void tessel_32f_x2_interleave_32fc_a_generic(tessel_32fc_t* out, const float* i_buffer,
                                             const float* q_buffer, unsigned int n)
{
    // Each step writes two floats, so out must not share memory with an input: storing point 0
    // over i_buffer would overwrite i_buffer[1] before it is read.
    for (unsigned int i = 0; i < n; i++)
        out[i] = tessel_32fc_t(i_buffer[i], q_buffer[i]);
}
void tessel_32f_x2_s32f_interleave_16ic_a_generic(tessel_16ic_t* out, const float* i_buffer,
                                                  const float* q_buffer, float s, unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        // Both parts are computed before either is stored. They are truncated and wrap past 16
        // bits, with no limiting.
        const int16_t re = trunc16(i_buffer[i] * s);
        const int16_t im = trunc16(q_buffer[i] * s);
        out[i].re = re;
        out[i].im = im;
    }
}

// Family 8: bit operations.

void tessel_16u_byteswap_a_generic(uint16_t* vec, unsigned int n)
{
    // Reverses the bytes in place, so 0x1234 becomes 0x3412; a second call restores the data.
    unary_map(vec, vec, n, [](uint16_t x) { return __builtin_bswap16(x); });
}
void tessel_32u_byteswap_a_generic(uint32_t* vec, unsigned int n)
{
    unary_map(vec, vec, n, [](uint32_t x) { return __builtin_bswap32(x); });
}
void tessel_64u_byteswap_a_generic(uint64_t* vec, unsigned int n)
{
    unary_map(vec, vec, n, [](uint64_t x) { return __builtin_bswap64(x); });
}
// Takes a single value, not an array, and writes one count: 0xF0 gives 4.
void tessel_32u_popcnt_a_generic(uint32_t* out, uint32_t value)
{
    *out = static_cast<uint32_t>(__builtin_popcount(value));
}
// Needs the long long form of the builtin; the plain one takes an unsigned int and would lose the
// upper half of the value.
void tessel_64u_popcnt_a_generic(uint64_t* out, uint64_t value)
{
    *out = static_cast<uint64_t>(__builtin_popcountll(value));
}

// Family 9: 16-bit metrics of trellis decoding; counts are bytes.

void tessel_16i_max_star_16i_a_generic(int16_t* target, const int16_t* src0, unsigned int num_bytes)
{
    const unsigned int n = num_bytes / sizeof(int16_t);
    // There is no first item to start from, so target is left unwritten.
    if (n == 0)
        return;
    int16_t best = src0[0];
    // The fold must run from first to last, because pick is not transitive: {0, 20000, -25000}
    // gives -25000, while the same items taken in reverse order give 0.
    for (unsigned int i = 1; i < n; i++)
        best = pick(best, src0[i]);
    *target = best;
}
// Only whole pairs are read: an odd last item has no partner and is left out.
void tessel_16i_max_star_horizontal_16i_a_generic(int16_t* target, const int16_t* src0,
                                                  unsigned int num_bytes)
{
    // 10 bytes are 5 items and so 2 pairs. Output k is written after items 2k and 2k+1 are read,
    // and later reads lie further on, so target may be src0.
    const unsigned int pairs = num_bytes / sizeof(int16_t) / 2;
    for (unsigned int k = 0; k < pairs; k++)
        target[k] = pick(src0[2 * k], src0[2 * k + 1]);
}
void tessel_16i_x4_quad_max_star_16i_a_generic(int16_t* target, const int16_t* src0,
                                               const int16_t* src1, const int16_t* src2,
                                               const int16_t* src3, unsigned int num_bytes)
{
    const unsigned int n = num_bytes / sizeof(int16_t);
    // Decided as a small tournament, first within the pairs (0, 1) and (2, 3), then between the
    // winners. A chain through the four inputs could choose differently when the metrics are far
    // apart.
    for (unsigned int j = 0; j < n; j++)
        target[j] = pick(pick(src0[j], src1[j]), pick(src2[j], src3[j]));
}
void tessel_16i_x5_add_quad_16i_x4_a_generic(int16_t* target0, int16_t* target1, int16_t* target2,
                                             int16_t* target3, const int16_t* src0,
                                             const int16_t* src1, const int16_t* src2,
                                             const int16_t* src3, const int16_t* src4,
                                             unsigned int num_bytes)
{
    const unsigned int n = num_bytes / sizeof(int16_t);
    for (unsigned int j = 0; j < n; j++) {
        // All inputs are read before any output is written: outputs may be inputs.
        const int32_t s0 = src0[j], s1 = src1[j], s2 = src2[j], s3 = src3[j], s4 = src4[j];
        // src0 is the common term added to each of the other four inputs. The sums are formed in
        // 32 bits and wrap on storing, as pick expects.
        target0[j] = wrap16(s1 + s0);
        target1[j] = wrap16(s2 + s0);
        target2[j] = wrap16(s3 + s0);
        target3[j] = wrap16(s4 + s0);
    }
}
// Adds up to four scalars to a reordered input. Each control item is a bit mask: 0 drops its
// scalar and -1, all bits set, adds it whole. With an input of 100, scalars {1, 2, 4, 8} and masks
// of -1 for the first and third, the result is 105.
void tessel_16i_permute_and_scalar_add_a_generic(int16_t* target, const int16_t* src0,
                                                 const int16_t* permute_indexes,
                                                 const int16_t* cntl0, const int16_t* cntl1,
                                                 const int16_t* cntl2, const int16_t* cntl3,
                                                 const int16_t* scalars, unsigned int num_bytes)
{
    const unsigned int n = num_bytes / sizeof(int16_t);
    for (unsigned int j = 0; j < n; j++) {
        // The indexes count items, not bytes, and are not checked, so each must lie within src0.
        // As src0 is read in arbitrary order, target must not overlap it. Five 16-bit terms cannot
        // overflow the 32-bit sum.
        const int32_t sum = int32_t(src0[permute_indexes[j]]) + (cntl0[j] & scalars[0]) +
                            (cntl1[j] & scalars[1]) + (cntl2[j] & scalars[2]) +
                            (cntl3[j] & scalars[3]);
        target[j] = wrap16(sum);
    }
}
// Writes a fixed 32 items, four rows of eight, so no length is passed; cntl2 and cntl3 must each
// hold 32 items, scalars four, and permuters four rows.
void tessel_16i_branch_4_state_8_a_generic(int16_t* target, const int16_t* src0,
                                           const uint8_t* const* permuters, const int16_t* cntl2,
                                           const int16_t* cntl3, const int16_t* scalars)
{
    for (int i = 0; i < 4; i++) {
        // a and b run through the four on/off combinations of two scalars: row 0 adds both, row 1
        // scalars[1] alone, row 2 scalars[0] alone, row 3 neither.
        const int32_t a = i < 2 ? 1 : 0;
        const int32_t b = i % 2 == 0 ? 1 : 0;
        for (int j = 0; j < 8; j++) {
            const int k = 8 * i + j;
            // The tables hold byte offsets, two entries for each 16-bit item. The first entry of a
            // pair is read and halved into an item index, so an offset of 6 selects src0[3].
            const unsigned int p = permuters[i][2 * j];
            const int32_t sum = a * scalars[1] + b * scalars[0] + (cntl2[k] & scalars[2]) +
                                (cntl3[k] & scalars[3]) + src0[p / 2];
            target[k] = wrap16(sum);
        }
    }
}

// Family 10: FM detection by phase differences, each wrapped once into
// (-bound, bound].
void tessel_32f_s32f_32f_fm_detect_32f_a_generic(float* out, const float* in, float bound,
                                                 float* saved_value, unsigned int n)
{
    // Returning before saved_value is read leaves the carried value as it was, so an empty block
    // does not disturb the sequence.
    if (n == 0)
        return;
    const float span = bound + bound;
    // The last input of the previous call, so a stream cut into blocks gives the same output as
    // one long call. The caller must set it before the first call and keep it between calls.
    float previous = *saved_value;
    for (unsigned int i = 0; i < n; i++) {
        const float current = in[i];
        float d = current - previous;
        // Updated before the output is stored, and from a local copy of the input, so out may be
        // the same array as in.
        previous = current;
        // A jump of more than bound is taken as a step the other way round the circle: with bound
        // 3, going from -2 to 2.5 gives 4.5, which becomes 4.5 - 6 = -1.5. One turn at most is
        // removed, so inputs are expected to lie within one span of each other.
        if (d > bound)
            d = d - span;
        if (-bound > d)
            d = span + d;
        out[i] = d;
    }
    *saved_value = previous;
}
