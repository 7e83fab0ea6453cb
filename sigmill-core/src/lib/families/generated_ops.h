#pragma once
// Shared pieces of the generated block families: the factory, the loop in
// groups of eight, and value operations that wrap integers in two's
// complement.

#include <sx_sptr_magic.h>
#include <sx_types.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace sigmill {
namespace detail {

// Allocates B, runs its constructor and returns its first shared pointer
// cast to B. A constructor that throws releases the memory (new does) and
// the exception reaches the caller. Blocks with private constructors
// befriend this template.
template <typename B, typename... A> std::shared_ptr<B> make_generated(A&&... args)
{
    return std::dynamic_pointer_cast<B>(
        sptr_magic::fetch_initial_sptr(new B(std::forward<A>(args)...)));
}

// Calls f(i) for i = 0 .. n - 1 in order, eight per pass while eight remain.
template <typename F> inline void by_eight(int n, F f)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        f(i + 0);
        f(i + 1);
        f(i + 2);
        f(i + 3);
        f(i + 4);
        f(i + 5);
        f(i + 6);
        f(i + 7);
    }
    for (; i < n; i++)
        f(i);
}

// The item-type letter of block names: b unsigned 8-bit, s signed 16-bit,
// i signed 32-bit, f float, c complex.
template <typename T> constexpr char type_letter()
{
    if constexpr (std::is_same<T, uint8_t>::value)
        return 'b';
    else if constexpr (std::is_same<T, int16_t>::value)
        return 's';
    else if constexpr (std::is_same<T, int32_t>::value)
        return 'i';
    else if constexpr (std::is_same<T, float>::value)
        return 'f';
    else
        return 'c';
}

// Integer items are computed in unsigned 32-bit arithmetic, where overflow
// is defined, and the low bits read back as the item type; floats and
// complex values use their own operators (single precision, Annex G for
// complex products and quotients).
template <typename T> constexpr bool wraps = std::is_integral<T>::value;

template <typename T> inline T wrap_add(T a, T b)
{
    if constexpr (wraps<T>)
        return static_cast<T>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    else
        return a + b;
}

template <typename T> inline T wrap_sub(T a, T b)
{
    if constexpr (wraps<T>)
        return static_cast<T>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    else
        return a - b;
}

template <typename T> inline T wrap_mul(T a, T b)
{
    if constexpr (wraps<T>)
        return static_cast<T>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    else
        return a * b;
}

// Negation: integers 0 - x with the wrap (the most negative value stays);
// floats flip the sign, so +0 becomes -0.
template <typename T> inline T wrap_neg(T x)
{
    if constexpr (wraps<T>)
        return wrap_sub(T(0), x);
    else
        return -x;
}

// Quotient truncated toward zero. Integer division by 0 gives 0, and the
// one quotient that overflows, INT32_MIN / -1, gives INT32_MIN (its value
// modulo 2^32); 16-bit values divide as 32-bit ones, so -32768 / -1 is
// 32768, whose low 16 bits are -32768. Floats and complex values follow
// IEEE and Annex G.
template <typename T> inline T wrap_div(T a, T b)
{
    if constexpr (wraps<T>) {
        const int32_t n = a, d = b;
        if (d == 0)
            return T(0);
        if (d == -1)
            return wrap_neg(a);
        return static_cast<T>(n / d);
    } else {
        return a / b;
    }
}

template <typename T> inline T reciprocal(T x)
{
    if constexpr (std::is_same<T, sx_complex>::value)
        return sx_complex(1.0f, 0.0f) / x;
    else
        return wrap_div(T(1), x);
}

} // namespace detail
} // namespace sigmill
