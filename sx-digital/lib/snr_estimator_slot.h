#pragma once
// The estimator of an SNR block with its kind and weight, shared between
// the block's work and the application's setters.

#include <digital_impl_mpsk_snr_est.h>

#include <memory>
#include <mutex>
#include <string>

namespace sigmill {
namespace detail {

// Owns the estimator of one SNR block. Every access takes the slot's mutex:
// work holds it (through lock()) for its whole pass over a call's items, so a
// kind or weight changed from another thread lands between two calls and
// never under an update. Error texts begin with the owning block's prefix.
class snr_estimator_slot {
  public:
    explicit snr_estimator_slot(const std::string& prefix);

    // Stores the kind and replaces the estimator with a fresh one of it; an
    // unknown kind leaves no estimator and raises std::invalid_argument.
    void set_type(snr_est_type_t t);
    // alpha within [0, 1] (else std::invalid_argument, nothing changed);
    // the estimator's averages keep their values.
    void set_alpha(double alpha);
    snr_est_type_t type() const;
    double alpha() const;
    // The estimate now; std::runtime_error while there is no estimator.
    double snr() const;

    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(d_mutex); }
    // The estimator, or null; only under lock().
    digital_impl_mpsk_snr_est* estimator() const { return d_estimator.get(); }

  private:
    const std::string d_prefix;
    mutable std::mutex d_mutex;
    snr_est_type_t d_type;
    double d_alpha;
    std::unique_ptr<digital_impl_mpsk_snr_est> d_estimator;
};

} // namespace detail
} // namespace sigmill
