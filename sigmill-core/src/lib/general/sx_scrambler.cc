/*
 * Builds the scrambler and the descrambler from one template, whose bool parameter selects the
 * block name and the per-bit step. Both run each input byte through a shift register held in
 * d_lfsr, which lives on between work calls, so the result does not depend on how the stream is
 * cut into buffers.
 */
#include "sx_scrambler.h"

#include <sx_sptr_magic.h>

// The casts keep the bit patterns, so a len of -1 becomes 4294967295 and counts as a length above
// 31.
template <bool Descramble>
sx_lfsr_scrambler<Descramble>::sx_lfsr_scrambler(int mask, int seed, int len)
    : sx_sync_block(Descramble ? "descrambler_bb" : "scrambler_bb", sx_make_io_signature(1, 1, 1),
                    sx_make_io_signature(1, 1, 1)),
      d_lfsr(uint32_t(mask), uint32_t(seed), uint32_t(len))
{
}

template <bool Descramble>
int sx_lfsr_scrambler<Descramble>::work(int noutput_items, std::vector<const void*>& input_items,
                                        std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    sxi_lfsr lfsr = d_lfsr; // in a local for the run, so stores to out cannot alias it
    for (int i = 0; i < noutput_items; i++)
        out[i] = Descramble ? lfsr.descramble_bit(in[i]) : lfsr.scramble_bit(in[i]);
    // Without this store the next call would start again from the old register.
    d_lfsr = lfsr;
    return noutput_items;
}

template class sx_lfsr_scrambler<false>;
template class sx_lfsr_scrambler<true>;

sx_scrambler_bb_sptr sx_make_scrambler_bb(int mask, int seed, int len)
{
    return std::dynamic_pointer_cast<sx_scrambler_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_scrambler_bb(mask, seed, len)));
}

sx_descrambler_bb_sptr sx_make_descrambler_bb(int mask, int seed, int len)
{
    return std::dynamic_pointer_cast<sx_descrambler_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_descrambler_bb(mask, seed, len)));
}
