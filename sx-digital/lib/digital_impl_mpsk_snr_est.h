#pragma once
// Running SNR estimators of complex symbol streams.

#include <sx_types.h>

// The M-PSK estimator kinds that the SNR blocks make. Any int converts to
// it, so that a setter can name (and refuse) an unknown kind.
enum snr_est_type_t : int {
    SNR_EST_SIMPLE = 0,
    SNR_EST_SKEW = 1,
    SNR_EST_M2M4 = 2,
    SNR_EST_SVR = 3,
};

// An estimator keeps exponentially weighted averages y <- alpha * s +
// (1 - alpha) * y of a few statistics s of the samples fed to update, and
// turns them into an SNR in decibels on each snr() call. The averages start
// at zero and are never reset; nothing guards the arithmetic, so an
// estimate may be an infinity or NaN. Not thread-safe: the owner serialises
// update, snr and set_alpha. This base kind estimates nothing: its update
// and snr raise std::runtime_error "digital_impl_mpsk_snr_est: Unimplemented".
class digital_impl_mpsk_snr_est {
  public:
    explicit digital_impl_mpsk_snr_est(double alpha);
    virtual ~digital_impl_mpsk_snr_est() = default;

    // Folds n samples into the averages and returns n (nothing for n <= 0).
    virtual int update(int n, const sx_complex* input);
    virtual double snr();

    // The weight of the newest sample; the averages keep their values.
    void set_alpha(double alpha);
    double alpha() const { return d_alpha; }

  protected:
    double d_alpha;
    double d_beta; // 1 - alpha
};

// y1: mean |x|; y2: mean Re(x * x). SNR = y1^2 / (y1^2 - y2 + 1e-20).
class digital_impl_mpsk_snr_est_simple : public digital_impl_mpsk_snr_est {
  public:
    explicit digital_impl_mpsk_snr_est_simple(double alpha);
    int update(int n, const sx_complex* input) override;
    double snr() override;

  private:
    double d_y1, d_y2;
};

// The simple estimator's averages and a third-order skew term y3, whose
// weights use the sample's index within the current update call.
class digital_impl_mpsk_snr_est_skew : public digital_impl_mpsk_snr_est {
  public:
    explicit digital_impl_mpsk_snr_est_skew(double alpha);
    int update(int n, const sx_complex* input) override;
    double snr() override;

  private:
    double d_y1, d_y2, d_y3;
};

// Second and fourth moments M2 = mean |x|^2, M4 = mean |x|^4, with
// s = sqrt(2 M2^2 - M4) and SNR = 2 s / (M2 - s).
class digital_impl_mpsk_snr_est_m2m4 : public digital_impl_mpsk_snr_est {
  public:
    explicit digital_impl_mpsk_snr_est_m2m4(double alpha);
    int update(int n, const sx_complex* input) override;
    double snr() override;

  private:
    double d_y1, d_y2;
};

// The moments method for signals of any modulus, given the kurtosis of the
// signal (ks) and of the noise (kn): s = (kn - 2) M2 + sqrt((4 - ks kn) M2^2
// + (ks + kn - 4) M4) / (ks + kn - 4) and SNR = s / (M2 - s).
class digital_impl_snr_est_m2m4 : public digital_impl_mpsk_snr_est {
  public:
    digital_impl_snr_est_m2m4(double alpha, double signal_kurtosis, double noise_kurtosis);
    int update(int n, const sx_complex* input) override;
    double snr() override;

  private:
    double d_y1, d_y2;
    double d_ks, d_kn;
};

// Signal-to-variation ratio: y1 = mean |x[i]|^2 |x[i-1]|^2, y2 = mean
// |x|^4, a = y1 / (y2 - y1), SNR = 2 ((a - 1) + sqrt(a (a - 1))). Each
// sample pairs with the one fed before it, across calls; the first sample
// ever pairs with zero.
class digital_impl_mpsk_snr_est_svr : public digital_impl_mpsk_snr_est {
  public:
    explicit digital_impl_mpsk_snr_est_svr(double alpha);
    int update(int n, const sx_complex* input) override;
    double snr() override;

  private:
    double d_y1, d_y2;
    double d_last_mag2; // |x|^2 of the last sample fed
};
