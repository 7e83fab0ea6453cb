/*
 * Fills an output buffer with pseudo-random items and reads no input. A make function builds the
 * block and hands the seed to its generator; work then draws from that generator for each item,
 * scales the draw by the amplitude loaded at that moment and turns the result into the item type.
 * Real items pass through to_item, which holds the narrowing rules, while complex items are built
 * from two floats. The generator's state carries over between calls, so at a fixed amplitude the
 * stream does not depend on how the scheduler splits it into work calls.
 */
#include "sx_noise_source.h"

#include <sx_sptr_magic.h>
#include <truncate_saturate.h>

#include <stdexcept>
#include <type_traits>

namespace {

using sigmill::detail::low_16;
using sigmill::detail::truncate_saturate_32;

// Left without a body, so an item type that lacks a specialization fails to link instead of
// running under a wrong name.
template <typename T> const char* block_name();
template <> const char* block_name<short>()
{
    return "noise_source_s";
}
template <> const char* block_name<int>()
{
    return "noise_source_i";
}
template <> const char* block_name<float>()
{
    return "noise_source_f";
}
template <> const char* block_name<sx_complex>()
{
    return "noise_source_c";
}

// A value as an item of a real member. Floats pass unchanged; a double is
// rounded to float.
template <typename T> T to_item(double e);
template <> float to_item<float>(double e)
{
    return static_cast<float>(e);
}
template <> int to_item<int>(double e)
{
    return truncate_saturate_32(e);
}
// Saturation happens at 32 bits, so a value beyond the short range wraps instead of clipping:
// 40000.0 becomes 40000 and then 40000 - 65536 = -25536.
template <> short to_item<short>(double e)
{
    return low_16(truncate_saturate_32(e));
}

// The uniform value a * (u + u - 1), formed in double.
inline double uniform(float a, float u)
{
    // Widened first, so that doubling and subtracting keep low bits that float arithmetic would
    // round away. With a = 2 and u = 0.75 the result is 2 * (1.5 - 1) = 1.
    const double ud = u;
    return static_cast<double>(a) * ((ud + ud) - 1.0);
}

// The real-valued impulse factor: draws beyond it give an impulse.
constexpr float IMPULSE_FACTOR = 9.0f;

} // namespace

template <typename T>
std::shared_ptr<sx_noise_source<T>> sx_make_noise_source(sx_noise_type_t type, float amplitude,
                                                         long seed)
{
    // The cast restores the concrete block type on the pointer that the fetch returns.
    return std::dynamic_pointer_cast<sx_noise_source<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_noise_source<T>(type, amplitude, seed)));
}

template <typename T>
sx_noise_source<T>::sx_noise_source(sx_noise_type_t type, float amplitude, long seed)
    : sx_sync_block(block_name<T>(), sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, sizeof(T))),
      d_type(type), d_amplitude(amplitude), d_rng(seed)
{
}

template <typename T>
int sx_noise_source<T>::work(int noutput_items, std::vector<const void*>&,
                             std::vector<void*>& output_items)
{
    T* out = static_cast<T*>(output_items[0]);
    if constexpr (std::is_same<T, sx_complex>::value) {
        switch (d_type) {
        case SX_NOISE_UNIFORM:
            for (int k = 0; k < noutput_items; k++) {
                // Separate statements fix the real part as the first draw. As two arguments of one
                // call their order would be unspecified, and one seed could give different streams
                // under different compilers.
                const float re = static_cast<float>(uniform(amplitude(), d_rng.ran1()));
                const float im = static_cast<float>(uniform(amplitude(), d_rng.ran1()));
                out[k] = sx_complex(re, im);
            }
            break;
        case SX_NOISE_GAUSSIAN:
            for (int k = 0; k < noutput_items; k++) {
                // One load serves both parts, so a concurrent set_amplitude cannot scale them
                // differently.
                const float a = amplitude();
                const sx_complex g = d_rng.rayleigh_complex();
                out[k] = sx_complex(a * g.real(), a * g.imag());
            }
            break;
        default:
            throw std::runtime_error("invalid type");
        }
    } else {
        switch (d_type) {
        case SX_NOISE_UNIFORM:
            for (int k = 0; k < noutput_items; k++)
                out[k] = to_item<T>(uniform(amplitude(), d_rng.ran1()));
            break;
        case SX_NOISE_GAUSSIAN:
            for (int k = 0; k < noutput_items; k++)
                out[k] = to_item<T>(amplitude() * d_rng.gasdev());
            break;
        case SX_NOISE_LAPLACIAN:
            for (int k = 0; k < noutput_items; k++)
                out[k] = to_item<T>(amplitude() * d_rng.laplacian());
            break;
        case SX_NOISE_IMPULSE:
            for (int k = 0; k < noutput_items; k++)
                out[k] = to_item<T>(amplitude() * d_rng.impulse(IMPULSE_FACTOR));
            break;
        default:
            throw std::runtime_error("invalid type");
        }
    }
    return noutput_items;
}

// The template bodies live in this file, so each item type needs its explicit instantiations here
// before other translation units can link to it.
#define SX_NOISE_SOURCE_MEMBER(T, suffix)                                                          \
    template class sx_noise_source<T>;                                                             \
    template std::shared_ptr<sx_noise_source<T>> sx_make_noise_source<T>(sx_noise_type_t, float,   \
                                                                         long);                    \
    sx_noise_source_##suffix##_sptr sx_make_noise_source_##suffix(sx_noise_type_t type,            \
                                                                  float amplitude, long seed)      \
    {                                                                                              \
        return sx_make_noise_source<T>(type, amplitude, seed);                                     \
    }

SX_NOISE_SOURCE_MEMBER(short, s)
SX_NOISE_SOURCE_MEMBER(int, i)
SX_NOISE_SOURCE_MEMBER(float, f)
SX_NOISE_SOURCE_MEMBER(sx_complex, c)
