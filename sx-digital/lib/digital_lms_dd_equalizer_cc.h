#pragma once
// Decision-directed LMS equaliser against a constellation.

#include <digital_constellation.h>
#include <equalizer_gain.h>
#include <sx_adaptive_fir.h>

class digital_lms_dd_equalizer_cc;
typedef std::shared_ptr<digital_lms_dd_equalizer_cc> digital_lms_dd_equalizer_cc_sptr;

digital_lms_dd_equalizer_cc_sptr
digital_make_lms_dd_equalizer_cc(int num_taps, float mu, int sps,
                                 digital_constellation_sptr constellation);

// An adaptive FIR filter of num_taps taps (starting as a delay of num_taps / 2
// items) that keeps one output per sps inputs and moves its taps by mu
// times the distance from each output to its nearest constellation point.
// The constellation must exist and have dimensionality 1
// (std::invalid_argument); mu outside [0, 1] (NaN too): std::out_of_range
// "digital_lms_dd_equalizer::set_mu: Gain value must in [0, 1]". set_mu and
// set_taps may be called from any thread while the graph runs.
class digital_lms_dd_equalizer_cc final : public sx_adaptive_fir_ccc {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;
    sx_complex error(const sx_complex& out) override;
    void update_tap(sx_complex& tap, const sx_complex& in) override;

    float get_gain() const { return d_mu.get(); }
    void set_mu(float mu);

  private:
    friend digital_lms_dd_equalizer_cc_sptr
    digital_make_lms_dd_equalizer_cc(int num_taps, float mu, int sps,
                                     digital_constellation_sptr constellation);
    digital_lms_dd_equalizer_cc(int num_taps, float mu, int sps,
                                digital_constellation_sptr constellation);

    sigmill::detail::equalizer_gain d_mu;
    digital_constellation_sptr d_constellation;
};
