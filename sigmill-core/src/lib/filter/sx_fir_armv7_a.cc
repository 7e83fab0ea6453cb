/*
 * Runs float-tap FIR kernels through the ARMv7-A dot product routines. Besides the reversed taps
 * of the base class, it owns an aligned copy padded with zeros, and set_taps replaces both
 * together so that they describe the same filter. filter reads the padded copy but passes the
 * unpadded tap count.
 */
#include <dotprod_armv7_a.h>
#include <sx_fir_armv7_a.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Length of the padded tap copy is a multiple of this many floats.
template <class X> constexpr unsigned int padding_block()
{
    return std::is_same<X, sx_complex>::value ? 4 : 8;
}

} // namespace

template <class X, class Y>
sx_fir_armv7_a<X, Y>::sx_fir_armv7_a()
    : sx_fir_generic<X, Y, float>(std::vector<float>()), d_padded_ntaps(0), d_padded_taps(nullptr)
{
}

template <class X, class Y>
sx_fir_armv7_a<X, Y>::sx_fir_armv7_a(const std::vector<float>& taps)
    : sx_fir_generic<X, Y, float>(std::vector<float>()), d_padded_ntaps(0), d_padded_taps(nullptr)
{
    // The base starts with no taps and the pointer is null, so set_taps can free the old buffer
    // here as on any later call.
    set_taps(taps);
}

template <class X, class Y> sx_fir_armv7_a<X, Y>::~sx_fir_armv7_a()
{
    if (d_padded_taps) {
        free(d_padded_taps);
        d_padded_taps = nullptr;
    }
}

template <class X, class Y> void sx_fir_armv7_a<X, Y>::set_taps(const std::vector<float>& taps)
{
    // Build everything new first and commit only when nothing can fail, so
    // that a failure leaves the kernel filtering with its old taps.
    std::vector<float> reversed = sx_reverse(taps);
    const unsigned int n = static_cast<unsigned int>(reversed.size());
    constexpr unsigned int block = padding_block<X>();
    // Rounds up to a whole block, which works because the block is a power of two: for float input
    // 5 taps become 8 and 9 become 16; for complex input 5 also become 8.
    const unsigned int padded = (n + block - 1) & ~(block - 1);

    float* buffer = nullptr;
    if (padded > 0) {
        void* p = nullptr;
        if (posix_memalign(&p, 16, padded * sizeof(float)) != 0)
            throw std::bad_alloc();
        buffer = static_cast<float*>(p);
        if (n > 0)
            std::memcpy(buffer, reversed.data(), n * sizeof(float));
        for (unsigned int i = n; i < padded; i++)
            buffer[i] = 0;
    }

    // From here on nothing can throw; the old taps leave with the local vector.
    this->d_taps.swap(reversed);
    free(d_padded_taps);
    d_padded_taps = buffer;
    d_padded_ntaps = padded;
}

template <class X, class Y> Y sx_fir_armv7_a<X, Y>::filter(const X input[])
{
    // Without taps there is no buffer, so the sum is zero and the routines are not called with a
    // null pointer.
    if (d_padded_ntaps == 0)
        return Y(0);
    if constexpr (std::is_same<X, sx_complex>::value) {
        float result[2];
        dotprod_ccf_armv7_a(reinterpret_cast<const float*>(input), d_padded_taps, result,
                            this->ntaps());
        return sx_complex(result[0], result[1]);
    } else {
        return dotprod_fff_armv7_a(input, d_padded_taps, this->ntaps());
    }
}

template class sx_fir_armv7_a<sx_complex, sx_complex>;
template class sx_fir_armv7_a<float, float>;
