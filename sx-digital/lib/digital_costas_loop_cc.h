#pragma once
// Costas loop: carrier phase and frequency recovery of BPSK, QPSK and 8PSK.

#include <sx_sync_block.h>
#include <sx_types.h>
#include <sxi_control_loop.h>

class digital_costas_loop_cc;
typedef std::shared_ptr<digital_costas_loop_cc> digital_costas_loop_cc_sptr;

// loop_bandwidth: radians per sample (one sample per symbol), >= 0; usually
//   0.005 to 0.05 (about 2pi/1000 to 2pi/100). The detector's error grows
//   with the noise, so at low SNR keep it near the low end (0.005 to 0.02 for
//   QPSK below about 10 dB Es/N0): a wider loop slips cycles there.
// order: the number of constellation points, 2, 4 or 8.
digital_costas_loop_cc_sptr digital_make_costas_loop_cc(float loop_bandwidth, int order);

// Rotates each sample (one per symbol) back by the loop phase and steers the
// loop with the phase error of the rotated sample, measured by the detector
// of the modulation order (2, 4 or 8; any other: std::invalid_argument
// "order must be 2, 4, or 8") and limited to [-1, 1]. The frequency stays
// within [-1, 1] radians per sample. Output 0: the rotated samples; the
// optional output 1: the loop frequency after each sample. The loop's
// setters may be called from any thread while the graph runs.
// Where each order locks (the rotated points, up to a turn of 2pi / order
// that the start decides): order 2 puts the points on the real axis (0 and
// pi); order 4 on the diagonals, pi/4 + k pi/2; order 8 on pi/8 + k pi/4, a
// pi/8 rotation from points at k pi/4.
class digital_costas_loop_cc : public sx_sync_block, public sxi_control_loop {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The detectors, on a rotated sample.
    float phase_detector_2(sx_complex sample) const;
    float phase_detector_4(sx_complex sample) const;
    float phase_detector_8(sx_complex sample) const;

  private:
    friend digital_costas_loop_cc_sptr digital_make_costas_loop_cc(float loop_bandwidth, int order);
    digital_costas_loop_cc(float loop_bandwidth, int order);

    template <int ORDER> void run(int n, const sx_complex* in, sx_complex* out, float* freq);

    int d_order; // 2, 4 or 8: picks the sample loop of its detector
};
