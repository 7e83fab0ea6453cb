#pragma once
// Voltage-controlled oscillator block with a real output.

#include <sx_fixed_vco.h>
#include <sx_sync_block.h>

class sx_vco_f;
typedef std::shared_ptr<sx_vco_f> sx_vco_f_sptr;

sx_vco_f_sptr sx_make_vco_f(double sample_rate, double sensitivity, double amplitude);

// Outputs amplitude * cos(phase); each input v then advances the phase by
// v * sensitivity / sample_rate radians, so a constant input v runs at
// sensitivity * v / 2pi cycles per second. The phase is fixed point and
// carries over between calls.
class sx_vco_f : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_vco_f_sptr sx_make_vco_f(double sample_rate, double sensitivity, double amplitude);
    sx_vco_f(double sample_rate, double sensitivity, double amplitude);

    double d_k;
    double d_amplitude;
    sx_fixed_vco d_vco;
};
