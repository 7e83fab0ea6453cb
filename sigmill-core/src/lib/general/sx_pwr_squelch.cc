/*
 * Supplies the squelch base class with a running average of signal power, for complex or float
 * samples. The decibel threshold becomes linear power once, at construction, so that no logarithm
 * is needed per sample.
 */
#include "sx_pwr_squelch.h"

#include <alpha_pair.h>
#include <sx_sptr_magic.h>

#include <cmath>

namespace {
template <typename T> const char* pwr_squelch_name();
template <> const char* pwr_squelch_name<sx_complex>()
{
    return "pwr_squelch_cc";
}
template <> const char* pwr_squelch_name<float>()
{
    return "pwr_squelch_ff";
}

inline float power(const sx_complex& v)
{
    return v.imag() * v.imag() + v.real() * v.real();
}
inline float power(float v)
{
    return v * v;
}
} // namespace

// A threshold of -20 dB becomes 0.01. The comma expression checks alpha before d_alpha takes it.
template <typename T>
sx_pwr_squelch<T>::sx_pwr_squelch(double db, double alpha, int ramp, bool gate)
    : sx_squelch_base<T>(pwr_squelch_name<T>(), ramp, gate), d_threshold(std::pow(10.0, db / 10.0)),
      d_pwr(0), d_alpha((sigmill::detail::alpha_pair::check(alpha), alpha)),
      d_one_minus_alpha(1.0 - alpha), d_avg(0)
{
}

// Moves the average one sample on and copies it to d_pwr: from 0 with alpha 0.1, a sample of 2 has
// power 4 and gives 0.4.
template <typename T> void sx_pwr_squelch<T>::update_state(const T& sample)
{
    const double x = power(sample);
    d_avg = d_one_minus_alpha * d_avg + x * d_alpha;
    d_pwr = d_avg;
}

template <typename T>
std::shared_ptr<sx_pwr_squelch<T>> sx_make_pwr_squelch(double db, double alpha, int ramp, bool gate)
{
    return std::dynamic_pointer_cast<sx_pwr_squelch<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_pwr_squelch<T>(db, alpha, ramp, gate)));
}

template class sx_pwr_squelch<sx_complex>;
template class sx_pwr_squelch<float>;

sx_pwr_squelch_cc_sptr sx_make_pwr_squelch_cc(double db, double alpha, int ramp, bool gate)
{
    return sx_make_pwr_squelch<sx_complex>(db, alpha, ramp, gate);
}

sx_pwr_squelch_ff_sptr sx_make_pwr_squelch_ff(double db, double alpha, int ramp, bool gate)
{
    return sx_make_pwr_squelch<float>(db, alpha, ramp, gate);
}
