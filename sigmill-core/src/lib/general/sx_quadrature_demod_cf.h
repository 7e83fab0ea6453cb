#pragma once
// FM discriminator: the phase step between consecutive samples.

#include <sx_sync_block.h>
#include <sx_types.h>

class sx_quadrature_demod_cf;
typedef std::shared_ptr<sx_quadrature_demod_cf> sx_quadrature_demod_cf_sptr;

sx_quadrature_demod_cf_sptr sx_make_quadrature_demod_cf(float gain);

// out[n] = gain * angle(x[n] * conj(x[n - 1])) by the table arctangent, for
// any input amplitude; zeros give 0. History 2: the first output uses the
// item before the stream.
class sx_quadrature_demod_cf : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_quadrature_demod_cf_sptr sx_make_quadrature_demod_cf(float gain);
    explicit sx_quadrature_demod_cf(float gain);

    float d_gain;
};
