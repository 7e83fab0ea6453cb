/*
 * Sums consecutive runs of input items and writes one total per run. The accumulator type chosen
 * for T decides the precision: integers add in their own width, while floating-point parts are
 * widened and narrowed again only in value(). The decimation is checked while the base class is
 * being set up, and work then relies on it for its stride. No partial sum outlives a work call.
 */
#include "sx_integrate.h"

#include <stdexcept>
#include <string>

using namespace sigmill::detail;

namespace {
// What a run is summed in: double for float items, a pair of doubles for
// complex ones (real and imaginary parts apart), the item type itself
// (wrapping) for integers.
template <typename T> struct accumulator {
    // Wrapping midway does no harm when the true total fits: in int16_t, 30000 + 30000 becomes
    // -5536, and adding -30000 wraps back to 30000.
    T sum = T();
    void add(T x) { sum = wrap_add(sum, x); }
    T value() const { return sum; }
};
template <> struct accumulator<float> {
    // In float, 16777216 + 1 + 1 would stay at 16777216; in double it reaches 16777218, which
    // float can then hold exactly.
    double sum = 0.0;
    void add(float x) { sum += double(x); }
    float value() const { return static_cast<float>(sum); }
};
template <> struct accumulator<sx_complex> {
    double re = 0.0, im = 0.0;
    void add(sx_complex x)
    {
        re += double(x.real());
        im += double(x.imag());
    }
    sx_complex value() const { return sx_complex(static_cast<float>(re), static_cast<float>(im)); }
};

// Runs before the base is built, so a bad value never reaches it as a huge
// unsigned decimation.
unsigned checked_decimation(int decim)
{
    // Without this test, -1 would convert to 4294967295.
    if (decim < 1)
        throw std::invalid_argument("sx_integrate: decimation must be at least 1");
    return static_cast<unsigned>(decim);
}
} // namespace

template <typename T>
sx_integrate<T>::sx_integrate(int decim)
    : sx_sync_decimator(std::string("integrate_") + type_letter<T>() + type_letter<T>(),
                        sx_make_io_signature(1, 1, sizeof(T)),
                        sx_make_io_signature(1, 1, sizeof(T)), checked_decimation(decim)),
      d_decim(decim)
{
}

template <typename T> sx_integrate<T>::~sx_integrate() = default;

template <typename T>
int sx_integrate<T>::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    // Reads noutput_items * d_decim input items, with a fresh accumulator per output: a decimation
    // of 3 turns 1, 2, 3, 4, 5, 6 into 6 and 15.
    for (int i = 0; i < noutput_items; i++) {
        accumulator<T> sum;
        for (int j = 0; j < d_decim; j++)
            sum.add(in[j]);
        out[i] = sum.value();
        in += d_decim;
    }
    return noutput_items;
}

#define SX_INTEGRATE_MEMBER(T, name)                                                               \
    template class sx_integrate<T>;                                                                \
    sx_##name##_sptr sx_make_##name(int decim)                                                     \
    {                                                                                              \
        return make_generated<sx_##name>(decim);                                                   \
    }

SX_INTEGRATE_MEMBER(sx_complex, integrate_cc)
SX_INTEGRATE_MEMBER(float, integrate_ff)
SX_INTEGRATE_MEMBER(int32_t, integrate_ii)
SX_INTEGRATE_MEMBER(int16_t, integrate_ss)
