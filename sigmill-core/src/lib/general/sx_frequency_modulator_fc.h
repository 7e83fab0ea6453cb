#pragma once
// Frequency modulator: a float control signal to a unit phasor.

#include <sx_sync_block.h>
#include <sx_types.h>

class sx_frequency_modulator_fc;
typedef std::shared_ptr<sx_frequency_modulator_fc> sx_frequency_modulator_fc_sptr;

sx_frequency_modulator_fc_sptr sx_make_frequency_modulator_fc(double sensitivity);

// Adds sensitivity * x to a running float phase (folded into [-pi, pi]) for
// every input x and outputs the unit phasor of the new phase, from the
// fixed-point sine table. The phase carries over between calls.
class sx_frequency_modulator_fc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_frequency_modulator_fc_sptr sx_make_frequency_modulator_fc(double sensitivity);
    explicit sx_frequency_modulator_fc(double sensitivity);

    float d_sensitivity;
    float d_phase;
};
