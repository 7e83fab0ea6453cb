#pragma once
// Multiplicative scrambler and descrambler of bit streams (one bit per byte).

#include <sx_sync_block.h>
#include <sxi_lfsr.h>

#include <cstdint>
#include <memory>

template <bool Descramble> class sx_lfsr_scrambler;

typedef sx_lfsr_scrambler<false> sx_scrambler_bb;
typedef sx_lfsr_scrambler<true> sx_descrambler_bb;
typedef std::shared_ptr<sx_scrambler_bb> sx_scrambler_bb_sptr;
typedef std::shared_ptr<sx_descrambler_bb> sx_descrambler_bb_sptr;

// The register as in sxi_lfsr: `mask` selects the register bits whose
// parity is XORed with the input bit, each new bit enters the register as
// bit `len` (the register holds len + 1 bits), and `seed` is its first
// value. Register length above 31 (or negative): std::invalid_argument.
sx_scrambler_bb_sptr sx_make_scrambler_bb(int mask, int seed, int len);
sx_descrambler_bb_sptr sx_make_descrambler_bb(int mask, int seed, int len);

// Outputs scramble_bit (or descramble_bit) of bit 0 of each input byte, as 0
// or 1. A descrambler with the scrambler's mask and length returns the
// scrambler's input delayed by len + 1 items, whatever the seeds.
template <bool Descramble> class sx_lfsr_scrambler : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_scrambler_bb_sptr sx_make_scrambler_bb(int mask, int seed, int len);
    friend sx_descrambler_bb_sptr sx_make_descrambler_bb(int mask, int seed, int len);
    sx_lfsr_scrambler(int mask, int seed, int len);

    sxi_lfsr d_lfsr;
};
