#pragma once
// Glue for blocks written once over the item and tap types of a FIR kernel:
// the kernel factory call of each kind, the letter of each type in a block's
// name, and the argument checks that every FIR block applies alike.

#include <sx_fir_util.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace sx_fir_kinds {

// A new kernel of kind <X, Y, Z> from the process-wide factory.
template <class X, class Y, class Z> sx_fir<X, Y, Z>* make_kernel(const std::vector<Z>& taps);

template <>
inline sx_fir_ccc* make_kernel<sx_complex, sx_complex, sx_complex>(const std::vector<sx_complex>& t)
{
    return sx_fir_util::create_sx_fir_ccc(t);
}
template <>
inline sx_fir_ccf* make_kernel<sx_complex, sx_complex, float>(const std::vector<float>& t)
{
    return sx_fir_util::create_sx_fir_ccf(t);
}
template <>
inline sx_fir_fcc* make_kernel<float, sx_complex, sx_complex>(const std::vector<sx_complex>& t)
{
    return sx_fir_util::create_sx_fir_fcc(t);
}
template <> inline sx_fir_fff* make_kernel<float, float, float>(const std::vector<float>& t)
{
    return sx_fir_util::create_sx_fir_fff(t);
}
template <> inline sx_fir_fsf* make_kernel<float, short, float>(const std::vector<float>& t)
{
    return sx_fir_util::create_sx_fir_fsf(t);
}
template <>
inline sx_fir_scc* make_kernel<short, sx_complex, sx_complex>(const std::vector<sx_complex>& t)
{
    return sx_fir_util::create_sx_fir_scc(t);
}

// n kernels of kind <X, Y, Z> without taps; none is left behind when one
// cannot be made.
template <class X, class Y, class Z> std::vector<sx_fir<X, Y, Z>*> make_kernels(unsigned n)
{
    std::vector<sx_fir<X, Y, Z>*> kernels;
    try {
        kernels.reserve(n);
        for (unsigned i = 0; i < n; i++)
            kernels.push_back(make_kernel<X, Y, Z>(std::vector<Z>()));
    } catch (...) {
        for (sx_fir<X, Y, Z>* k : kernels)
            delete k;
        throw;
    }
    return kernels;
}

template <class K> void delete_kernels(std::vector<K*>& kernels)
{
    for (K* k : kernels)
        delete k;
    kernels.clear();
}

// The letter of an item or tap type in a block name: f float, c complex,
// s 16-bit integer.
template <class T> constexpr char letter();
template <> constexpr char letter<float>()
{
    return 'f';
}
template <> constexpr char letter<sx_complex>()
{
    return 'c';
}
template <> constexpr char letter<short>()
{
    return 's';
}

// prefix followed by the letters of the three types.
template <class X, class Y, class Z> std::string block_name(const char* prefix)
{
    return std::string(prefix) + letter<X>() + letter<Y>() + letter<Z>();
}

// A block without taps would keep a history of 0 and consume more than it
// asks for.
template <class Z> void require_taps(const std::string& block, const std::vector<Z>& taps)
{
    if (taps.empty())
        throw std::invalid_argument(block + ": taps must not be empty");
}

// A decimation below 1 would produce output without consuming (or, taken
// as unsigned, ask for billions of items).
inline unsigned checked_decimation(const std::string& block, int decimation)
{
    if (decimation < 1)
        throw std::invalid_argument(block + ": decimation must be at least 1");
    return static_cast<unsigned>(decimation);
}

} // namespace sx_fir_kinds
