#pragma once
// Per-kind glue for the FIR kernel tests: the factory calls of each of the
// six kernel kinds and conversions of their items for comparisons.

#include <sx_fir_util.h>

#include <complex>
#include <string>
#include <type_traits>
#include <vector>

namespace firtest {

template <class K> struct kind;

#define FIRTEST_KIND(K)                                                                            \
    template <> struct kind<sx_fir_##K> {                                                          \
        static const char* name() { return #K; }                                                   \
        static sx_fir_##K* create(const std::vector<sx_fir_##K::tap_type>& t)                      \
        {                                                                                          \
            return sx_fir_util::create_sx_fir_##K(t);                                              \
        }                                                                                          \
        static void list(std::vector<sx_fir_##K##_info>* info)                                     \
        {                                                                                          \
            sx_fir_util::get_sx_fir_##K##_info(info);                                              \
        }                                                                                          \
    };

FIRTEST_KIND(ccc)
FIRTEST_KIND(ccf)
FIRTEST_KIND(fcc)
FIRTEST_KIND(fff)
FIRTEST_KIND(fsf)
FIRTEST_KIND(scc)

#undef FIRTEST_KIND

inline std::complex<double> wide(float v)
{
    return std::complex<double>(v, 0);
}
inline std::complex<double> wide(double v)
{
    return std::complex<double>(v, 0);
}
inline std::complex<double> wide(short v)
{
    return std::complex<double>(v, 0);
}
inline std::complex<double> wide(const std::complex<float>& v)
{
    return std::complex<double>(v);
}
inline std::complex<double> wide(const std::complex<double>& v)
{
    return v;
}

// Type in which the oracle writes a kind's expected outputs.
template <class Y> struct expected_type {
    typedef double type;
};
template <> struct expected_type<std::complex<float>> {
    typedef std::complex<double> type;
};
template <> struct expected_type<short> {
    typedef short type;
};

// Item or tap of the given type from a small whole number.
template <class T> T whole(int re, int im)
{
    if constexpr (std::is_same<T, std::complex<float>>::value)
        return T(static_cast<float>(re), static_cast<float>(im));
    else
        return static_cast<T>(re);
}

} // namespace firtest
