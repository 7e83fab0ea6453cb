/*
 * Runs kernels on oracle inputs and compares their outputs with the oracle's. Constructing a
 * reference runs the oracle, after which the check functions read a kernel's vectors by name, copy
 * the inputs into placed buffers, call the kernel and pass the result to expect_match. Unary and
 * binary checks go through for_each_variant, which repeats the run on misaligned buffers where
 * such a form is given; the split checks make one aligned call. Overloads of same and show adapt
 * comparison and message to the element type.
 */
#pragma once
// Test helpers for the kernels: buffers placed on or off the library's
// alignment, reference vectors of the numpy oracle, and element comparisons
// with a tolerance per kernel.

#include <tessel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "oracle.h"

namespace tessel_test {

// A copy of a vector at an address aligned to tessel_get_alignment(), or one
// element past such an address (off the alignment, still naturally aligned).
template <typename T> class placed {
  public:
    // Delegating first sets d_data, which the copy below needs. An empty vector may have a null
    // data pointer, so it is not passed to memcpy.
    placed(const std::vector<T>& values, bool misaligned) : placed(values.size(), misaligned)
    {
        if (!values.empty())
            std::memcpy(static_cast<void*>(d_data), values.data(), values.size() * sizeof(T));
    }
    // Rounding up takes at most alignment - 1 bytes and the shift one element, so the slack
    // suffices. Three floats at alignment 16 get 5 * 4 + 32 = 52 bytes and use at most 15 + 4 + 12
    // = 31.
    placed(size_t n, bool misaligned) : d_storage((n + 2) * sizeof(T) + 2 * alignment()), d_n(n)
    {
        uintptr_t p = reinterpret_cast<uintptr_t>(d_storage.data());
        // With alignment 16, 0x1009 becomes 0x1018 and then, with the low bits cleared, 0x1010. A
        // misaligned float buffer would start at 0x1014.
        p = (p + alignment() - 1) & ~uintptr_t(alignment() - 1);
        if (misaligned)
            p += sizeof(T);
        d_data = reinterpret_cast<T*>(p);
    }
    T* get() { return d_data; }
    std::vector<T> values() const { return std::vector<T>(d_data, d_data + d_n); }

  private:
    static size_t alignment() { return tessel_get_alignment(); }
    std::vector<unsigned char> d_storage;
    size_t d_n;
    // Points into d_storage, which owns the memory.
    T* d_data;
};

// Allowed difference |got - expected| <= abs + rel × |expected|.
struct tolerance {
    double abs;
    double rel;
};
// Demands equal values, though 0 matches -0 and NaN matches NaN.
const tolerance exact{0.0, 0.0};
// Single-precision transcendental functions: a few units in the last place.
const tolerance libm{1e-7, 6e-7};

inline bool close(double got, double expected, tolerance tol)
{
    // A NaN makes the final comparison false, so two NaNs would never match without this case.
    if (std::isnan(expected) || std::isnan(got))
        return std::isnan(expected) && std::isnan(got);
    // Infinities must be equal, sign included. The formula below would allow an infinite
    // difference for an infinite expected value and so accept any finite result.
    if (std::isinf(expected) || std::isinf(got))
        return got == expected;
    // With libm and an expected value of 2, the allowance is 1e-7 + 1.2e-6 = 1.3e-6. The absolute
    // part matters near 0, where the relative one vanishes.
    return std::fabs(got - expected) <= tol.abs + tol.rel * std::fabs(expected);
}

inline bool same(float got, float expected, tolerance tol)
{
    return close(got, expected, tol);
}
inline bool same(double got, double expected, tolerance tol)
{
    return close(got, expected, tol);
}
// Each part is held to its own magnitude, so a large real part does not excuse an error in a small
// imaginary one.
inline bool same(const tessel_32fc_t& got, const tessel_32fc_t& expected, tolerance tol)
{
    return close(got.real(), expected.real(), tol) && close(got.imag(), expected.imag(), tol);
}
// Integer results must match exactly, whatever the tolerance.
inline bool same(const tessel_16ic_t& got, const tessel_16ic_t& expected, tolerance)
{
    return got.re == expected.re && got.im == expected.im;
}
// Restricted to integral types, so that it does not compete with the floating-point and complex
// overloads.
template <typename T>
typename std::enable_if<std::is_integral<T>::value, bool>::type same(T got, T expected, tolerance)
{
    return got == expected;
}

inline std::string show(float v)
{
    return std::to_string(v);
}
inline std::string show(double v)
{
    return std::to_string(v);
}
inline std::string show(const tessel_32fc_t& v)
{
    return "(" + std::to_string(v.real()) + ", " + std::to_string(v.imag()) + ")";
}
inline std::string show(const tessel_16ic_t& v)
{
    return "(" + std::to_string(v.re) + ", " + std::to_string(v.im) + ")";
}
template <typename T>
typename std::enable_if<std::is_integral<T>::value, std::string>::type show(T v)
{
    return std::to_string(static_cast<long long>(v));
}

// Fails once, at the first element that differs.
template <typename T>
void expect_match(const std::vector<T>& got, const std::vector<T>& expected, tolerance tol,
                  const std::string& what)
{
    // Returns from this function on a mismatch, which keeps the loop from indexing past the
    // shorter vector.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); i++) {
        if (!same(got[i], expected[i], tol)) {
            ADD_FAILURE() << what << ": element " << i << " is " << show(got[i]) << ", expected "
                          << show(expected[i]);
            return;
        }
    }
}

// Reference vectors of one oracle run: <prefix>.<kernel>.<key>.
class reference {
  public:
    reference(const std::string& family, const std::string& prefix) : d_prefix(prefix)
    {
        // Runs before any get, which reads the files by the prefix given here. Tests sharing a
        // prefix would read and write the same names.
        sxtest::run_oracle("kernels.py", family + " " + prefix);
    }
    template <typename T>
    std::vector<T> get(const std::string& kernel, const std::string& key) const
    {
        return sxtest::read_vector<T>(d_prefix + "." + kernel + "." + key);
    }
    float scalar(const std::string& kernel, size_t k = 0) const
    {
        // The bounds check turns a missing scalar into an exception instead of a stray read.
        return get<float>(kernel, "s").at(k);
    }

  private:
    std::string d_prefix;
};

// Variants of a kernel to run: the "_a" one on aligned buffers and, where
// the kernel has one, the "_u" one on misaligned buffers.
template <typename F> struct variants {
    F aligned;
    F unaligned; // null when the kernel has no "_u" form
};

template <typename F> variants<F> both(F aligned, F unaligned)
{
    return variants<F>{aligned, unaligned};
}
template <typename F> variants<F> only(F aligned)
{
    return variants<F>{aligned, nullptr};
}

// Body receives the function, whether to misalign its buffers and the suffix for messages. The
// "_a" form only ever gets aligned buffers.
template <typename F, typename Body> void for_each_variant(const variants<F>& v, Body body)
{
    body(v.aligned, false, "_a");
    if (v.unaligned != nullptr)
        body(v.unaligned, true, "_u");
}

// out[k] = f(in0[k]); count = points × per_point.
template <typename Out, typename In>
void check_unary(const reference& ref, const std::string& kernel,
                 variants<void (*)(Out*, const In*, unsigned int)> v, tolerance tol,
                 unsigned int per_point = 1)
{
    const std::vector<In> in = ref.get<In>(kernel, "in0");
    const std::vector<Out> expected = ref.get<Out>(kernel, "out0");
    // The buffers are made anew for each variant, so results of the first run cannot hide a second
    // one that writes nothing.
    for_each_variant(v, [&](auto f, bool mis, const char* suffix) {
        placed<In> a(in, mis);
        // Sized by the expected output, which need not be as long as the input.
        placed<Out> out(expected.size(), mis);
        // The count is in the kernel's own unit: 8 input elements with per_point 4 give 32.
        f(out.get(), a.get(), static_cast<unsigned int>(in.size()) * per_point);
        expect_match(out.values(), expected, tol, kernel + suffix);
    });
}

template <typename Out, typename In>
void check_unary_scalar(const reference& ref, const std::string& kernel,
                        variants<void (*)(Out*, const In*, float, unsigned int)> v, tolerance tol)
{
    const std::vector<In> in = ref.get<In>(kernel, "in0");
    const std::vector<Out> expected = ref.get<Out>(kernel, "out0");
    // The scalar comes from the oracle's files too, so kernel and reference use the same value.
    const float s = ref.scalar(kernel);
    for_each_variant(v, [&](auto f, bool mis, const char* suffix) {
        placed<In> a(in, mis);
        placed<Out> out(expected.size(), mis);
        f(out.get(), a.get(), s, static_cast<unsigned int>(in.size()));
        expect_match(out.values(), expected, tol, kernel + suffix);
    });
}

template <typename Out, typename A, typename B>
void check_binary(const reference& ref, const std::string& kernel,
                  variants<void (*)(Out*, const A*, const B*, unsigned int)> v, tolerance tol,
                  unsigned int per_point = 1)
{
    const std::vector<A> in0 = ref.get<A>(kernel, "in0");
    const std::vector<B> in1 = ref.get<B>(kernel, "in1");
    const std::vector<Out> expected = ref.get<Out>(kernel, "out0");
    for_each_variant(v, [&](auto f, bool mis, const char* suffix) {
        placed<A> a(in0, mis);
        placed<B> b(in1, mis);
        placed<Out> out(expected.size(), mis);
        // The count follows the second input, so the first may have another length.
        f(out.get(), a.get(), b.get(), static_cast<unsigned int>(in1.size()) * per_point);
        expect_match(out.values(), expected, tol, kernel + suffix);
    });
}

template <typename Out, typename A, typename B>
void check_binary_scalar(const reference& ref, const std::string& kernel,
                         variants<void (*)(Out*, const A*, const B*, float, unsigned int)> v,
                         tolerance tol, unsigned int per_point = 1)
{
    const std::vector<A> in0 = ref.get<A>(kernel, "in0");
    const std::vector<B> in1 = ref.get<B>(kernel, "in1");
    const std::vector<Out> expected = ref.get<Out>(kernel, "out0");
    const float s = ref.scalar(kernel);
    for_each_variant(v, [&](auto f, bool mis, const char* suffix) {
        placed<A> a(in0, mis);
        placed<B> b(in1, mis);
        placed<Out> out(expected.size(), mis);
        f(out.get(), a.get(), b.get(), s, static_cast<unsigned int>(in1.size()) * per_point);
        expect_match(out.values(), expected, tol, kernel + suffix);
    });
}

// Two outputs from one input.
template <typename Out, typename In>
void check_split(const reference& ref, const std::string& kernel,
                 void (*f)(Out*, Out*, const In*, unsigned int), tolerance tol)
{
    const std::vector<In> in = ref.get<In>(kernel, "in0");
    const std::vector<Out> e0 = ref.get<Out>(kernel, "out0");
    const std::vector<Out> e1 = ref.get<Out>(kernel, "out1");
    placed<In> a(in, false);
    // Two separate buffers, each sized by its own reference, so a kernel that swaps its outputs
    // fails unless they are equal.
    placed<Out> o0(e0.size(), false), o1(e1.size(), false);
    f(o0.get(), o1.get(), a.get(), static_cast<unsigned int>(in.size()));
    expect_match(o0.values(), e0, tol, kernel + " first output");
    expect_match(o1.values(), e1, tol, kernel + " second output");
}

template <typename Out, typename In>
void check_split_scalar(const reference& ref, const std::string& kernel,
                        void (*f)(Out*, Out*, const In*, float, unsigned int), tolerance tol)
{
    const std::vector<In> in = ref.get<In>(kernel, "in0");
    const std::vector<Out> e0 = ref.get<Out>(kernel, "out0");
    const std::vector<Out> e1 = ref.get<Out>(kernel, "out1");
    placed<In> a(in, false);
    placed<Out> o0(e0.size(), false), o1(e1.size(), false);
    f(o0.get(), o1.get(), a.get(), ref.scalar(kernel), static_cast<unsigned int>(in.size()));
    expect_match(o0.values(), e0, tol, kernel + " first output");
    expect_match(o1.values(), e1, tol, kernel + " second output");
}

// A name unique to the running test, for oracle files.
inline std::string test_prefix()
{
    // The pointer is null when no test is running, so this must be called from within a test.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace tessel_test
