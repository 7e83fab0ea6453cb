#pragma once
// Decision-directed carrier recovery over a constellation, deciding symbols.

#include <digital_constellation.h>
#include <sx_block.h>
#include <sxi_control_loop.h>

class digital_constellation_receiver_cb;
typedef std::shared_ptr<digital_constellation_receiver_cb> digital_constellation_receiver_cb_sptr;

digital_constellation_receiver_cb_sptr
digital_make_constellation_receiver_cb(digital_constellation_sptr constellation,
                                       float loop_bandwidth, float min_freq, float max_freq);

// Takes one complex sample per symbol, turns it by the loop phase, decides
// it against the constellation (which must have dimensionality 1, else
// std::runtime_error "This receiver only works with constellations of
// dimension 1.") and steers the loop with the decision's phase error. Output
// 0: the decided index's low byte; outputs 1, 2 and 3, each written when
// connected: the phase error, the loop phase and the loop frequency after
// the symbol. The loop's setters may be called from any thread while the
// graph runs.
class digital_constellation_receiver_cb : public sx_block, public sxi_control_loop {
  public:
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // One loop step on a phase error (not limited).
    void phase_error_tracking(float phase_error);

  private:
    friend digital_constellation_receiver_cb_sptr
    digital_make_constellation_receiver_cb(digital_constellation_sptr constellation,
                                           float loop_bandwidth, float min_freq, float max_freq);
    digital_constellation_receiver_cb(digital_constellation_sptr constellation,
                                      float loop_bandwidth, float min_freq, float max_freq);

    digital_constellation_sptr d_constellation;
};
