#pragma once
// M-PSK receiver: carrier oscillator, Mueller-Muller timing and a
// decision-directed carrier loop in one block.

#include <mm_timing_loop.h>
#include <pending_update.h>
#include <sx_block.h>
#include <sx_types.h>
#include <sxi_control_loop.h>
#include <sxi_mmse_fir_interpolator_cc.h>

#include <mutex>
#include <vector>

class digital_mpsk_receiver_cc;
typedef std::shared_ptr<digital_mpsk_receiver_cc> digital_mpsk_receiver_cc_sptr;

// M: the number of constellation points (2 and 4 have detectors of their
//   own).
// theta: a fixed phase offset added to the carrier phase, radians; 0, or
//   pi/4 for a constellation turned by half a step.
// loop_bw: the carrier loop bandwidth, radians per symbol step, >= 0; usually
//   0.005 to 0.05, near the low end at low SNR (a wider loop slips cycles).
// fmin, fmax: the carrier frequency limits, radians per input sample.
// mu: the starting fraction of the first symbol instant, in input samples,
//   in [0, 1]; usually 0.5.
// gain_mu: the timing correction of mu per unit of timing error, samples;
//   usually 0.01 to 0.2.
// omega: samples per symbol at the start, > 0; usually 2 to 8.
// gain_omega: the correction of omega per unit of timing error, samples per
//   symbol; usually about gain_mu^2 / 4.
// omega_rel: the largest deviation of omega from its start, samples; usually
//   the clocks' relative tolerance times omega, a few thousandths to a few
//   hundredths of a sample.
digital_mpsk_receiver_cc_sptr digital_make_mpsk_receiver_cc(unsigned int M, float theta,
                                                            float loop_bw, float fmin, float fmax,
                                                            float mu, float gain_mu, float omega,
                                                            float gain_omega, float omega_rel);

// Turns an oversampled M-PSK stream into one complex symbol per symbol
// period: every input sample is turned by the carrier phase plus theta, the
// symbol instants are interpolated from the turned samples by the
// Mueller-Muller loop (omega samples per symbol, kept within its start value
// +- omega_rel samples), and the phase error of each symbol against the
// nearest of the M points e^(j 2 pi m / M) steers the carrier loop (its
// frequency within [fmin, fmax]). omega <= 0 or not finite:
// std::out_of_range "clock rate must be > 0"; a negative or non-finite gain:
// std::out_of_range "Gains must be non-negative"; a non-finite mu or an
// omega_rel that is negative or not finite: std::out_of_range; M = 0:
// std::invalid_argument. A symbol whose timing error is not finite leaves
// omega and mu as they were.
//
// set_modulation_order, set_gain_omega_rel and the loop's setters may be
// called from any thread while the graph runs; their values are taken up at
// the start of the next work call.
class digital_mpsk_receiver_cc : public sx_block, public sxi_control_loop {
  public:
    ~digital_mpsk_receiver_cc() override;

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // Rebuilds the constellation of M points and picks the decision and
    // detector for M; M = 0 is refused with std::invalid_argument.
    void set_modulation_order(unsigned int M);
    // The omega band around the current omega, samples, >= 0 and finite
    // (else std::out_of_range, nothing changed).
    void set_gain_omega_rel(float omega_rel);

    unsigned int modulation_order() const { return d_order.get(); }
    // The timing state as the latest work call left it (before any call, as
    // made); may be read from any thread while the graph runs.
    float mu() const { return d_seen.mu(); }
    float omega() const { return d_seen.omega(); }
    // A copy of the constellation in force; may be taken from any thread
    // while the graph runs.
    std::vector<sx_complex> constellation() const;

    // The decisions and detectors, on an interpolated, turned symbol.
    unsigned int decision_bpsk(sx_complex sample) const;
    unsigned int decision_qpsk(sx_complex sample) const;
    unsigned int decision_generic(sx_complex sample) const;
    float phase_error_detector_bpsk(sx_complex sample) const;
    float phase_error_detector_qpsk(sx_complex sample) const;
    float phase_error_detector_generic(sx_complex sample) const;

  private:
    friend digital_mpsk_receiver_cc_sptr
    digital_make_mpsk_receiver_cc(unsigned int M, float theta, float loop_bw, float fmin,
                                  float fmax, float mu, float gain_mu, float omega,
                                  float gain_omega, float omega_rel);
    digital_mpsk_receiver_cc(unsigned int M, float theta, float loop_bw, float fmin, float fmax,
                             float mu, float gain_mu, float omega, float gain_omega,
                             float omega_rel);

    void apply_order(unsigned int M);
    void mm_sampler(const sx_complex symbol);
    void mm_error_tracking(sx_complex sample);
    void phase_error_tracking(sx_complex sample);

    unsigned int d_M;
    float d_theta;
    unsigned int (digital_mpsk_receiver_cc::*d_decision)(sx_complex sample) const;
    std::vector<sx_complex> d_constellation;
    unsigned int d_current_const_point;
    sigmill::detail::mm_timing_loop d_timing;
    sx_complex d_p_2T, d_p_1T, d_p_0T;
    sx_complex d_c_2T, d_c_1T, d_c_0T;
    float (digital_mpsk_receiver_cc::*d_phase_error_detector)(sx_complex sample) const;
    sxi_mmse_fir_interpolator_cc* d_interp;
    sx_complex d_dl[16]; // the last 8 turned samples, each at k and k + 8
    int d_dl_idx;

    pending_update<unsigned int> d_order;
    pending_update<float> d_omega_rel;
    // mu and omega of d_timing for readers on other threads.
    sigmill::detail::mm_timing_seen d_seen;
    // Taken by work to replace d_constellation and by constellation() to
    // copy it; work's own reads need no lock, since only work writes it.
    mutable std::mutex d_constellation_mutex;
};
