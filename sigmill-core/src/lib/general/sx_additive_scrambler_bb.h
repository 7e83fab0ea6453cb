#pragma once
// Additive scrambler: XORs bit 0 of each byte with a free-running sequence.

#include <sx_sync_block.h>
#include <sxi_lfsr.h>

class sx_additive_scrambler_bb;
typedef std::shared_ptr<sx_additive_scrambler_bb> sx_additive_scrambler_bb_sptr;

// The register steps as in sxi_lfsr: its bit 0 is the output, the parity of
// the register ANDed with `mask` enters as bit `len` (so the register holds
// len + 1 bits), and `seed` is its first value and the value it returns to
// every `count` items.
sx_additive_scrambler_bb_sptr sx_make_additive_scrambler_bb(int mask, int seed, int len, int count);

// Outputs each input byte with bit 0 XORed with the next step of the
// register (bits 1 to 7 pass unchanged); every count items (count <= 0:
// never) the register returns to its seed. Register length above 31 (or
// negative): std::invalid_argument.
class sx_additive_scrambler_bb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_additive_scrambler_bb_sptr sx_make_additive_scrambler_bb(int mask, int seed, int len,
                                                                       int count);
    sx_additive_scrambler_bb(int mask, int seed, int len, int count);

    sxi_lfsr d_lfsr;
    int d_count;
    int d_bits;
};
