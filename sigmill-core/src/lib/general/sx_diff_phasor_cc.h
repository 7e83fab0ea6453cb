#pragma once
// Differential phasor: each sample times the conjugate of the one before.

#include <sx_sync_block.h>
#include <sx_types.h>

class sx_diff_phasor_cc;
typedef std::shared_ptr<sx_diff_phasor_cc> sx_diff_phasor_cc_sptr;

sx_diff_phasor_cc_sptr sx_make_diff_phasor_cc();

// out[n] = x[n] * conj(x[n - 1]), unscaled. History 2.
class sx_diff_phasor_cc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_diff_phasor_cc_sptr sx_make_diff_phasor_cc();
    sx_diff_phasor_cc();
};
