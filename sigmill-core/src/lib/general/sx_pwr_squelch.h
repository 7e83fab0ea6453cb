#pragma once
// Power squelch: mutes while the averaged input power lies below a threshold.

#include <sx_squelch_base.h>

#include <memory>

template <typename T> class sx_pwr_squelch;

typedef sx_pwr_squelch<sx_complex> sx_pwr_squelch_cc;
typedef sx_pwr_squelch<float> sx_pwr_squelch_ff;
typedef std::shared_ptr<sx_pwr_squelch_cc> sx_pwr_squelch_cc_sptr;
typedef std::shared_ptr<sx_pwr_squelch_ff> sx_pwr_squelch_ff_sptr;

template <typename T>
std::shared_ptr<sx_pwr_squelch<T>> sx_make_pwr_squelch(double db, double alpha, int ramp,
                                                       bool gate);
sx_pwr_squelch_cc_sptr sx_make_pwr_squelch_cc(double db, double alpha, int ramp, bool gate);
sx_pwr_squelch_ff_sptr sx_make_pwr_squelch_ff(double db, double alpha, int ramp, bool gate);

// A squelch that is muted while the single-pole average (weight `alpha` for
// the newest sample) of the sample power is below the threshold `db` in dB,
// 10^(db/10). The output fades over `ramp` samples (0: switches at once),
// and with `gate` true silenced samples are dropped rather than put out as
// zeros.
// Throws std::out_of_range "Alpha must be in [0, 1]\n" for alpha outside
// [0, 1].
template <typename T> class sx_pwr_squelch : public sx_squelch_base<T> {
  public:
    void update_state(const T& sample) override;
    bool mute() const override { return d_pwr < d_threshold; }
    std::vector<float> squelch_range() const override { return {-50, 50, 1}; }

  private:
    friend std::shared_ptr<sx_pwr_squelch<T>> sx_make_pwr_squelch<T>(double db, double alpha,
                                                                     int ramp, bool gate);
    sx_pwr_squelch(double db, double alpha, int ramp, bool gate);

    double d_threshold; // linear power
    double d_pwr;
    double d_alpha;
    double d_one_minus_alpha;
    double d_avg;
};
