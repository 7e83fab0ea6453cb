#pragma once
// Mueller-Muller symbol timing recovery of real streams.

#include <mm_timing_loop.h>
#include <sx_block.h>
#include <sxi_mmse_fir_interpolator.h>

class digital_clock_recovery_mm_ff;
typedef std::shared_ptr<digital_clock_recovery_mm_ff> digital_clock_recovery_mm_ff_sptr;

// The parameters, their units and their usual ranges are those of
// digital_make_clock_recovery_mm_cc: omega in samples per symbol, gain_omega
// in samples per symbol per unit error (about gain_mu^2 / 4), mu a fraction
// of an input sample in [0, 1], gain_mu in samples per unit error (0.01 to
// 0.2), omega_rel in samples.
digital_clock_recovery_mm_ff_sptr digital_make_clock_recovery_mm_ff(float omega, float gain_omega,
                                                                    float mu, float gain_mu,
                                                                    float omega_rel);

// The real twin of digital_clock_recovery_mm_cc: the timing error is
// slice(last) * s - slice(s) * last with slice(v) = +1 for v >= 0 and -1
// otherwise, not limited. The same checks and texts; a step that ends beyond
// the input offered is carried into the next call.
class digital_clock_recovery_mm_ff : public sx_block {
  public:
    ~digital_clock_recovery_mm_ff() override;

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // As the last work call left them; may be read from any thread while
    // the graph runs.
    float mu() const { return d_seen.mu(); }
    float omega() const { return d_seen.omega(); }

  private:
    friend digital_clock_recovery_mm_ff_sptr
    digital_make_clock_recovery_mm_ff(float omega, float gain_omega, float mu, float gain_mu,
                                      float omega_rel);
    digital_clock_recovery_mm_ff(float omega, float gain_omega, float mu, float gain_mu,
                                 float omega_rel);

    sigmill::detail::mm_timing_loop d_loop;
    sigmill::detail::mm_timing_seen d_seen;
    float d_last_sample;
    sxi_mmse_fir_interpolator* d_interp;
    int d_skip; // input items the last step passed beyond the previous call's input
};
