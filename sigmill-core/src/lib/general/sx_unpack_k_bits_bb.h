#pragma once
// Spreads the lowest k bits of each byte over k output bytes.

#include <sx_sync_interpolator.h>

class sx_unpack_k_bits_bb;
typedef std::shared_ptr<sx_unpack_k_bits_bb> sx_unpack_k_bits_bb_sptr;

sx_unpack_k_bits_bb_sptr sx_make_unpack_k_bits_bb(unsigned k);

// For each input byte, bits k - 1 down to 0, one per output byte; for k above
// 8 the first k - 8 outputs of each byte are 0. k = 0 is refused with
// std::invalid_argument "sx_block::set_output_multiple".
class sx_unpack_k_bits_bb : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_unpack_k_bits_bb_sptr sx_make_unpack_k_bits_bb(unsigned k);
    explicit sx_unpack_k_bits_bb(unsigned k);

    unsigned d_k;
};
