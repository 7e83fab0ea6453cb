#pragma once
// Phase modulator: a float control signal to a unit phasor.

#include <sx_sync_block.h>
#include <sx_types.h>

class sx_phase_modulator_fc;
typedef std::shared_ptr<sx_phase_modulator_fc> sx_phase_modulator_fc_sptr;

sx_phase_modulator_fc_sptr sx_make_phase_modulator_fc(double sensitivity);

// Outputs the unit phasor of sensitivity * x for every input x; nothing
// accumulates.
class sx_phase_modulator_fc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_phase_modulator_fc_sptr sx_make_phase_modulator_fc(double sensitivity);
    explicit sx_phase_modulator_fc(double sensitivity);

    double d_sensitivity;
};
