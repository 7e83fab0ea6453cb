#pragma once
// Mueller-Muller symbol timing recovery of complex streams.

#include <mm_timing_loop.h>
#include <sx_block.h>
#include <sx_types.h>
#include <sxi_mmse_fir_interpolator_cc.h>

class digital_clock_recovery_mm_cc;
typedef std::shared_ptr<digital_clock_recovery_mm_cc> digital_clock_recovery_mm_cc_sptr;

// omega: samples per symbol at the start, > 0; usually 2 to 8 (the
//   nominal input rate over the symbol rate).
// gain_omega: the correction of omega per unit of timing error, samples per
//   symbol; usually about gain_mu^2 / 4 (a critically damped loop).
// mu: the starting fraction of the first symbol instant, in input samples,
//   in [0, 1]; usually 0.5.
// gain_mu: the correction of mu per unit of timing error, samples; usually
//   0.01 to 0.2, the lower values at low SNR.
// omega_rel: the largest deviation of omega from its start, samples; usually
//   the clocks' relative tolerance times omega, a few thousandths to a few
//   hundredths of a sample.
digital_clock_recovery_mm_cc_sptr digital_make_clock_recovery_mm_cc(float omega, float gain_omega,
                                                                    float mu, float gain_mu,
                                                                    float omega_rel);

// Emits one sample per symbol, interpolated at the symbol instant that the
// timing loop tracks: omega samples per symbol (kept within its start value
// +- omega_rel samples) and the fraction mu. The timing error compares the
// last three samples with their decisions by slicer_0deg, limited to [-1, 1]
// with one output and to [-4, 4] when the optional second output (the error
// per symbol, float) is connected; a symbol whose error is not finite leaves
// omega and mu as they were. omega <= 0 or not finite: std::out_of_range
// "clock rate must be > 0"; a negative or non-finite gain: std::out_of_range
// "Gains must be non-negative"; a non-finite mu or an omega_rel that is
// negative or not finite: std::out_of_range. With the preference
// clock_recovery_mm_cc.verbose set and one output, prints omega and mu per
// symbol. When a symbol's step ends past the items offered, the block says
// so on the standard error stream, consumes what it was offered and skips
// the rest at the start of the next call, so no input item is lost or read
// twice.
// The decisions are taken on the real and the imaginary part on their own,
// so the carrier phase must already be near 0: for QPSK a rotation moves
// the points toward the decision boundaries (at about 40 degrees a trial
// saw a bit error rate of 0.31 at 20 dB SNR, against none near 0). The
// block therefore belongs after carrier recovery, not before it.
class digital_clock_recovery_mm_cc : public sx_block {
  public:
    ~digital_clock_recovery_mm_cc() override;

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // As the last work call left them; may be read from any thread while
    // the graph runs.
    float mu() const { return d_seen.mu(); }
    float omega() const { return d_seen.omega(); }
    float gain_mu() const { return d_loop.gain_mu; }
    float gain_omega() const { return d_loop.gain_omega; }

    // (1 if Re x > 0, else 0) + j (1 if Im x > 0, else 0).
    static sx_complex slicer_0deg(sx_complex x)
    {
        return sx_complex(x.real() > 0 ? 1.0f : 0.0f, x.imag() > 0 ? 1.0f : 0.0f);
    }

  private:
    friend digital_clock_recovery_mm_cc_sptr
    digital_make_clock_recovery_mm_cc(float omega, float gain_omega, float mu, float gain_mu,
                                      float omega_rel);
    digital_clock_recovery_mm_cc(float omega, float gain_omega, float mu, float gain_mu,
                                 float omega_rel);

    sigmill::detail::mm_timing_loop d_loop;
    sigmill::detail::mm_timing_seen d_seen;
    sxi_mmse_fir_interpolator_cc* d_interp;
    bool d_verbose;
    sx_complex d_p_2T, d_p_1T, d_p_0T; // y2, y1, y0
    sx_complex d_c_2T, d_c_1T, d_c_0T; // their decisions
    int d_skip; // input items the last step passed beyond the previous call's input
};
