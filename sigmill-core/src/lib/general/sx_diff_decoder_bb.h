#pragma once
// Differential decoder modulo M.

#include <sx_sync_block.h>

class sx_diff_decoder_bb;
typedef std::shared_ptr<sx_diff_decoder_bb> sx_diff_decoder_bb_sptr;

sx_diff_decoder_bb_sptr sx_make_diff_decoder_bb(unsigned int modulus);

// y[n] = (x[n] - x[n - 1]) mod modulus, from 0 to modulus - 1; history 2,
// so the first output uses the item before the stream. A modulus of 0 is
// refused with std::invalid_argument.
class sx_diff_decoder_bb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_diff_decoder_bb_sptr sx_make_diff_decoder_bb(unsigned int modulus);
    explicit sx_diff_decoder_bb(unsigned int modulus);

    unsigned int d_modulus;
};
