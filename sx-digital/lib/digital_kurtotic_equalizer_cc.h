#pragma once
// Kurtosis-based (blind) equaliser.

#include <equalizer_gain.h>
#include <sx_adaptive_fir.h>

class digital_kurtotic_equalizer_cc;
typedef std::shared_ptr<digital_kurtotic_equalizer_cc> digital_kurtotic_equalizer_cc_sptr;

digital_kurtotic_equalizer_cc_sptr digital_make_kurtotic_equalizer_cc(int num_taps, float mu);

// An adaptive FIR filter of num_taps taps (starting as a pass-through), one
// output per input, whose taps follow the gradient of the output's kurtosis
// estimated from running moments (weights 0.01). mu < 0 or not finite: std::out_of_range
// "digital_kurtotic_equalizer::set_gain: Gain value must be >= 0". set_gain
// and set_taps may be called from any thread while the graph runs.
class digital_kurtotic_equalizer_cc final : public sx_adaptive_fir_ccc {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;
    sx_complex error(const sx_complex& out) override;
    void update_tap(sx_complex& tap, const sx_complex& in) override;

    float gain() const { return d_mu.get(); }
    void set_gain(float mu);

  private:
    friend digital_kurtotic_equalizer_cc_sptr digital_make_kurtotic_equalizer_cc(int num_taps,
                                                                                 float mu);
    digital_kurtotic_equalizer_cc(int num_taps, float mu);

    sigmill::detail::equalizer_gain d_mu;
    float d_p, d_m;      // running means of |y|^2 and |y|^4
    sx_complex d_q, d_u; // running mean of y^2; the last u
    float d_alpha_p, d_alpha_q, d_alpha_m;
};
