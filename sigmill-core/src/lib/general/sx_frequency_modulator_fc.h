#pragma once
// Frequency modulator: a float control signal to a unit phasor.

#include <sx_sync_block.h>
#include <sx_types.h>

class sx_frequency_modulator_fc;
typedef std::shared_ptr<sx_frequency_modulator_fc> sx_frequency_modulator_fc_sptr;

sx_frequency_modulator_fc_sptr sx_make_frequency_modulator_fc(double sensitivity);

// Adds sensitivity * x to a running phase for every input x and outputs the
// unit phasor of the new phase, from the fixed-point sine table. The phase
// and the sensitivity are kept in double and the phase is folded into
// [-pi, pi) by exact whole turns, so that steps as small as 1e-7 rad still
// move it and long runs stay within about 1e-5 rad (the table's accuracy) of
// n * sensitivity. The phase carries over between calls.
class sx_frequency_modulator_fc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_frequency_modulator_fc_sptr sx_make_frequency_modulator_fc(double sensitivity);
    explicit sx_frequency_modulator_fc(double sensitivity);

    double d_sensitivity;
    double d_phase;
};
