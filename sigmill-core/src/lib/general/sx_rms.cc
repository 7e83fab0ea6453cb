/*
 * Averages the power of the samples with a single-pole filter and puts out the square root of the
 * average for each item. The average carries over between work calls in d_avg, while the weights
 * come from d_alpha, which set_alpha can change. One template serves complex and real input.
 */
#include "sx_rms.h"

#include <sx_sptr_magic.h>

#include <cmath>

namespace {
template <typename T> const char* rms_name();
template <> const char* rms_name<sx_complex>()
{
    return "rms_cf";
}
template <> const char* rms_name<float>()
{
    return "rms_ff";
}

// |x|^2 in single precision.
inline float mag_sqrd(const sx_complex& v)
{
    const float re2 = v.real() * v.real();
    const float im2 = v.imag() * v.imag();
    return re2 + im2;
}
inline float mag_sqrd(float v)
{
    return v * v;
}
} // namespace

template <typename T> std::shared_ptr<sx_rms<T>> sx_make_rms(double alpha)
{
    return std::dynamic_pointer_cast<sx_rms<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_rms<T>(alpha)));
}

// The comma expression runs the check on alpha before d_alpha is built from it.
template <typename T>
sx_rms<T>::sx_rms(double alpha)
    : sx_sync_block(rms_name<T>(), sx_make_io_signature(1, 1, sizeof(T)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      d_alpha((sigmill::detail::alpha_pair::check(alpha), alpha)), d_avg(0.0)
{
}

template <typename T> void sx_rms<T>::set_alpha(double alpha)
{
    d_alpha.set_checked(alpha);
}

template <typename T>
int sx_rms<T>::work(int noutput_items, std::vector<const void*>& input_items,
                    std::vector<void*>& output_items)
{
    const T* in = static_cast<const T*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // Read once, so one pair of weights holds for the whole call.
    const sigmill::detail::alpha_pair::value a = d_alpha.get();
    double avg = d_avg;
    for (int i = 0; i < noutput_items; i++) {
        const double m = mag_sqrd(in[i]);
        // With weights 0.75 and 0.25, samples 2, 2 from average 0 give averages 1 and 1.75, so
        // outputs 1 and about 1.32.
        avg = a.one_minus_alpha * avg + a.alpha * m;
        out[i] = static_cast<float>(std::sqrt(avg));
    }
    d_avg = avg;
    return noutput_items;
}

template class sx_rms<sx_complex>;
template class sx_rms<float>;

sx_rms_cf_sptr sx_make_rms_cf(double alpha)
{
    return sx_make_rms<sx_complex>(alpha);
}

sx_rms_ff_sptr sx_make_rms_ff(double alpha)
{
    return sx_make_rms<float>(alpha);
}
