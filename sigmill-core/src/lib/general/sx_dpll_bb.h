#pragma once
// Digital phase-locked loop on a byte stream of pulse marks.

#include <sx_sync_block.h>

#include <memory>

class sx_dpll_bb;
typedef std::shared_ptr<sx_dpll_bb> sx_dpll_bb_sptr;

// Writes "frequency = %f period = %f gain = %f threshold = %f\n" to the
// standard error stream on construction.
sx_dpll_bb_sptr sx_make_dpll_bb(float period, float gain);

// Locks a local pulse clock of the given period to input pulses (bytes of
// value 1) and outputs a regenerated train of 1 bytes, which goes on for
// three periods after the input pulses stop. Each input pulse pulls the
// clock's phase toward the pulse by `gain`.
class sx_dpll_bb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_dpll_bb_sptr sx_make_dpll_bb(float period, float gain);
    sx_dpll_bb(float period, float gain);

    unsigned char d_restart;
    float d_pulse_phase;
    float d_pulse_frequency;
    float d_gain;
    float d_decision_threshold;
};
