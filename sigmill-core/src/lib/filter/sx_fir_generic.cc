/*
 * Computes FIR outputs as dot products of the stored taps with a window of input items. The block
 * forms call filter once per output and only move the start of the window. The mul overloads and
 * to_output absorb the differences between item, tap and output types, so one template body serves
 * each kind listed at the end.
 */
#include <sx_fir_generic.h>
#include <sx_short_output.h>

#include <type_traits>

namespace {

template <class T> struct is_complex : std::false_type {
};
template <class T> struct is_complex<std::complex<T>> : std::true_type {
};

// Product of a tap and an item; a 16-bit item is converted exactly to float.
inline sx_complex mul(const sx_complex& t, const sx_complex& x)
{
    return t * x;
}
inline sx_complex mul(float t, const sx_complex& x)
{
    return sx_complex(t * x.real(), t * x.imag());
}
inline sx_complex mul(const sx_complex& t, float x)
{
    return sx_complex(t.real() * x, t.imag() * x);
}
inline sx_complex mul(const sx_complex& t, short x)
{
    return mul(t, static_cast<float>(x));
}
inline float mul(float t, float x)
{
    return t * x;
}

template <class Y> inline Y to_output(float sum);
template <> inline float to_output<float>(float sum)
{
    return sum;
}
template <> inline short to_output<short>(float sum)
{
    return sx_float_to_short_saturated(sum);
}

} // namespace

template <class X, class Y, class Z> Y sx_fir_generic<X, Y, Z>::filter(const X input[])
{
    const Z* t = this->d_taps.data();
    const unsigned int n = this->ntaps();
    // Chosen at compile time, because the complex products of one kind could not be added to the
    // float sums of the other branch.
    if constexpr (is_complex<Y>::value) {
        const unsigned int m = n & ~1u;
        sx_complex a0(0, 0), a1(0, 0);
        unsigned int i = 0;
        for (; i < m; i += 2) {
            a0 += mul(t[i], input[i]);
            a1 += mul(t[i + 1], input[i + 1]);
        }
        for (; i < n; i++)
            a0 += mul(t[i], input[i]);
        return a0 + a1;
    } else {
        // With 7 taps m is 4: one pass of the main loop takes items 0 to 3, and items 4 to 6 go
        // into s0. Without taps the sum is 0.
        const unsigned int m = n & ~3u;
        float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        unsigned int i = 0;
        for (; i < m; i += 4) {
            s0 += mul(t[i], input[i]);
            s1 += mul(t[i + 1], input[i + 1]);
            s2 += mul(t[i + 2], input[i + 2]);
            s3 += mul(t[i + 3], input[i + 3]);
        }
        for (; i < n; i++)
            s0 += mul(t[i], input[i]);
        // Converted once, after all products are added, so a short output does not lose precision
        // term by term.
        return to_output<Y>(((s0 + s1) + s2) + s3);
    }
}

template <class X, class Y, class Z>
void sx_fir_generic<X, Y, Z>::filterN(Y output[], const X input[], unsigned long n)
{
    // Neighbouring windows start one item apart, so 3 outputs with 5 taps read input[0] to
    // input[6].
    for (unsigned long i = 0; i < n; i++)
        output[i] = this->filter(&input[i]);
}

template <class X, class Y, class Z>
void sx_fir_generic<X, Y, Z>::filterNdec(Y output[], const X input[], unsigned long n,
                                         unsigned int decimate)
{
    for (unsigned long i = 0; i < n; i++)
        output[i] = this->filter(&input[i * decimate]);
}

// The template bodies are in this file and the header declares these instances extern, so a new
// type combination needs a line in both.
template class sx_fir_generic<sx_complex, sx_complex, sx_complex>;
template class sx_fir_generic<sx_complex, sx_complex, float>;
template class sx_fir_generic<float, sx_complex, sx_complex>;
template class sx_fir_generic<float, float, float>;
template class sx_fir_generic<float, short, float>;
template class sx_fir_generic<short, sx_complex, sx_complex>;
