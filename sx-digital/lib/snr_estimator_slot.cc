/*
 * Keeps an SNR estimator, its kind and its weight consistent under one mutex. set_type builds the
 * estimator from the stored weight, and set_alpha stores the weight and passes it to the estimator
 * if there is one, so the two can be called in either order.
 */
#include "snr_estimator_slot.h"

#include <cmath>
#include <stdexcept>

namespace sigmill {
namespace detail {

snr_estimator_slot::snr_estimator_slot(const std::string& prefix)
    : d_prefix(prefix), d_type(SNR_EST_SIMPLE), d_alpha(0.0)
{
}

void snr_estimator_slot::set_type(snr_est_type_t t)
{
    // Declared ahead of the guard, so it is destroyed after the guard: the old estimator is freed
    // with the mutex already released.
    std::unique_ptr<digital_impl_mpsk_snr_est> old;
    std::lock_guard<std::mutex> guard(d_mutex);
    d_type = t;
    // From here the slot is empty until a case fills it, which is how an unknown kind ends with no
    // estimator.
    old = std::move(d_estimator);
    switch (t) {
    case SNR_EST_SIMPLE:
        d_estimator.reset(new digital_impl_mpsk_snr_est_simple(d_alpha));
        break;
    case SNR_EST_SKEW:
        d_estimator.reset(new digital_impl_mpsk_snr_est_skew(d_alpha));
        break;
    case SNR_EST_M2M4:
        d_estimator.reset(new digital_impl_mpsk_snr_est_m2m4(d_alpha));
        break;
    case SNR_EST_SVR:
        d_estimator.reset(new digital_impl_mpsk_snr_est_svr(d_alpha));
        break;
    default:
        throw std::invalid_argument(d_prefix + ": unknown type specified.\n");
    }
}

void snr_estimator_slot::set_alpha(double alpha)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(alpha >= 0.0 && alpha <= 1.0))
        throw std::invalid_argument(d_prefix + ": alpha must be in [0,1]\n");
    std::lock_guard<std::mutex> guard(d_mutex);
    d_alpha = alpha;
    if (d_estimator)
        d_estimator->set_alpha(alpha);
}

snr_est_type_t snr_estimator_slot::type() const
{
    std::lock_guard<std::mutex> guard(d_mutex);
    return d_type;
}

double snr_estimator_slot::alpha() const
{
    std::lock_guard<std::mutex> guard(d_mutex);
    return d_alpha;
}

double snr_estimator_slot::snr() const
{
    std::lock_guard<std::mutex> guard(d_mutex);
    if (!d_estimator)
        throw std::runtime_error(d_prefix + ":: No SNR estimator defined.\n");
    return d_estimator->snr();
}

} // namespace detail
} // namespace sigmill
