#pragma once
// Constant-modulus (blind) equaliser.

#include <equalizer_gain.h>
#include <sx_adaptive_fir.h>

class digital_cma_equalizer_cc;
typedef std::shared_ptr<digital_cma_equalizer_cc> digital_cma_equalizer_cc_sptr;

digital_cma_equalizer_cc_sptr digital_make_cma_equalizer_cc(int num_taps, float modulus, float mu,
                                                            int sps);

// An adaptive FIR filter of num_taps taps (starting as a pass-through) that
// keeps one output per sps inputs and drives |y|^2 toward modulus: the error
// y (|y|^2 - modulus), each part limited to [-1, 1], moves the taps by mu.
// modulus < 0 or not finite: std::out_of_range
// "digital_cma_equalizer::set_modulus: Modulus value must be >= 0"; mu
// outside [0, 1] (NaN too): std::out_of_range "digital_cma_equalizer::set_gain:
// Gain value must be in [0,1]". The setters and set_taps may be called from
// any thread while the graph runs.
class digital_cma_equalizer_cc final : public sx_adaptive_fir_ccc {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;
    sx_complex error(const sx_complex& out) override;
    void update_tap(sx_complex& tap, const sx_complex& in) override;

    float get_gain() const { return d_mu.get(); }
    void set_gain(float mu);
    float get_modulus() const { return d_modulus.get(); }
    void set_modulus(float modulus);

  private:
    friend digital_cma_equalizer_cc_sptr digital_make_cma_equalizer_cc(int num_taps, float modulus,
                                                                       float mu, int sps);
    digital_cma_equalizer_cc(int num_taps, float modulus, float mu, int sps);

    sigmill::detail::equalizer_gain d_modulus;
    sigmill::detail::equalizer_gain d_mu;
};
