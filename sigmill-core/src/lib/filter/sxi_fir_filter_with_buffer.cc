/*
 * Computes each output as one dot product over a contiguous window, which a double-length delay
 * line provides without wrapping inside the loop. A sample enters through push, then compute
 * weighs the window that d_idx marks. The block forms repeat filter, so the history carries over
 * between calls. set_taps must have built the line before samples arrive.
 */
#include <sx_short_output.h>
#include <sxi_fir_filter_with_buffer.h>

#include <cstdlib>
#include <new>
#include <type_traits>

namespace {

// Product of a delay-line item and a tap; 16-bit items convert exactly to float.
inline sx_complex mul(const sx_complex& x, const sx_complex& t)
{
    return x * t;
}
inline sx_complex mul(const sx_complex& x, float t)
{
    return sx_complex(x.real() * t, x.imag() * t);
}
inline sx_complex mul(float x, const sx_complex& t)
{
    return sx_complex(x * t.real(), x * t.imag());
}
inline sx_complex mul(short x, const sx_complex& t)
{
    return mul(static_cast<float>(x), t);
}
inline float mul(float x, float t)
{
    return x * t;
}

// The unused pointer argument only selects the overload by output type.
inline float to_output(float sum, float*)
{
    return sum;
}
inline short to_output(float sum, short*)
{
    return sx_float_to_short_saturated(sum);
}
inline sx_complex to_output(sx_complex sum, sx_complex*)
{
    return sum;
}

} // namespace

template <class X, class Y, class Z>
sxi_fir_filter_with_buffer<X, Y, Z>::sxi_fir_filter_with_buffer(const std::vector<Z>& taps)
    : d_buffer(nullptr), d_idx(0)
{
    // set_taps frees the old d_buffer, so the pointer has to be null by now.
    set_taps(taps);
}

template <class X, class Y, class Z>
sxi_fir_filter_with_buffer<X, Y, Z>::~sxi_fir_filter_with_buffer()
{
    free(d_buffer);
}

template <class X, class Y, class Z>
void sxi_fir_filter_with_buffer<X, Y, Z>::set_taps(const std::vector<Z>& taps)
{
    std::vector<Z> reversed = sx_reverse(taps);
    const size_t n = reversed.size();
    X* buffer = nullptr;
    if (n > 0) {
        buffer = static_cast<X*>(malloc(2 * n * sizeof(X)));
        if (!buffer)
            throw std::bad_alloc();
        for (size_t i = 0; i < 2 * n; i++)
            buffer[i] = X(0);
    }
    // The steps that can throw are done by this point; swapping earlier could leave new taps
    // paired with an old line of another length.
    d_taps.swap(reversed);
    free(d_buffer);
    d_buffer = buffer;
    d_idx = 0;
}

// Needs at least one tap, since the line is null without taps. With N = 3 and d_idx = 2, x lands
// in slots 2 and 5, d_idx wraps to 0, and slots 0 to 2 run from oldest to newest.
template <class X, class Y, class Z> inline void sxi_fir_filter_with_buffer<X, Y, Z>::push(X x)
{
    const unsigned int n = ntaps();
    d_buffer[d_idx] = x;
    d_buffer[d_idx + n] = x;
    if (++d_idx == n)
        d_idx = 0;
}

template <class X, class Y, class Z> inline Y sxi_fir_filter_with_buffer<X, Y, Z>::compute() const
{
    typedef typename std::conditional<std::is_same<Y, sx_complex>::value, sx_complex, float>::type
        acc_t;
    const unsigned int n = ntaps();
    const X* window = d_buffer + d_idx;
    // The taps are stored reversed, so t[0], the last one given, meets the oldest sample.
    const Z* t = d_taps.data();
    acc_t sum = acc_t(0);
    for (unsigned int i = 0; i < n; i++)
        sum += mul(window[i], t[i]);
    // Short outputs are converted once, after summing in float, so no rounding to short builds up
    // per tap.
    return to_output(sum, static_cast<Y*>(nullptr));
}

template <class X, class Y, class Z> Y sxi_fir_filter_with_buffer<X, Y, Z>::filter(X input)
{
    if (d_taps.empty())
        return Y(0);
    push(input);
    return compute();
}

template <class X, class Y, class Z>
Y sxi_fir_filter_with_buffer<X, Y, Z>::filter(const X input[], unsigned long dec)
{
    if (d_taps.empty())
        return Y(0);
    // A dec of 0 pushes nothing and computes again from the unchanged history.
    for (unsigned long i = 0; i < dec; i++)
        push(input[i]);
    return compute();
}

template <class X, class Y, class Z>
void sxi_fir_filter_with_buffer<X, Y, Z>::filterN(Y output[], const X input[], unsigned long n)
{
    for (unsigned long i = 0; i < n; i++)
        output[i] = filter(input[i]);
}

template <class X, class Y, class Z>
void sxi_fir_filter_with_buffer<X, Y, Z>::filterNdec(Y output[], const X input[], unsigned long n,
                                                     unsigned long decimate)
{
    // Consumes n * decimate input items in total.
    for (unsigned long i = 0; i < n; i++)
        output[i] = filter(&input[i * decimate], decimate);
}

// The member templates are defined here, so another type combination needs an instantiation here.
template class sxi_fir_filter_with_buffer<sx_complex, sx_complex, sx_complex>;
template class sxi_fir_filter_with_buffer<sx_complex, sx_complex, float>;
template class sxi_fir_filter_with_buffer<float, sx_complex, sx_complex>;
template class sxi_fir_filter_with_buffer<float, float, float>;
template class sxi_fir_filter_with_buffer<float, short, float>;
template class sxi_fir_filter_with_buffer<short, sx_complex, sx_complex>;
