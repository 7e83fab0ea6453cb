#pragma once
// Continuous-phase FSK modulator.

#include <sx_sync_interpolator.h>
#include <sx_types.h>

class sx_cpfsk_bc;
typedef std::shared_ptr<sx_cpfsk_bc> sx_cpfsk_bc_sptr;

sx_cpfsk_bc_sptr sx_make_cpfsk_bc(float k, float amplitude, int samples_per_symbol);

// Each input byte is one symbol of samples_per_symbol outputs: a byte of 1
// turns the phase up by k * pi over the symbol, any other byte down. The
// output is amplitude * e^(j phase), the phase continuous across symbols and
// calls and kept within [-2pi, 2pi].
class sx_cpfsk_bc : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_cpfsk_bc_sptr sx_make_cpfsk_bc(float k, float amplitude, int samples_per_symbol);
    sx_cpfsk_bc(float k, float amplitude, int samples_per_symbol);

    int d_samples_per_sym;
    float d_freq; // phase step per sample
    float d_ampl;
    float d_phase;
};
