#pragma once
// Differential encoder modulo M.

#include <sx_sync_block.h>

class sx_diff_encoder_bb;
typedef std::shared_ptr<sx_diff_encoder_bb> sx_diff_encoder_bb_sptr;

sx_diff_encoder_bb_sptr sx_make_diff_encoder_bb(unsigned int modulus);

// y[n] = (x[n] + y[n - 1]) mod modulus, y[-1] = 0, carried across calls. A
// modulus of 0 is refused with std::invalid_argument.
class sx_diff_encoder_bb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_diff_encoder_bb_sptr sx_make_diff_encoder_bb(unsigned int modulus);
    explicit sx_diff_encoder_bb(unsigned int modulus);

    unsigned int d_last_out;
    unsigned int d_modulus;
};
