/*
 * XORs every input byte with the next step of a shift register, which can restart from its seed at
 * a fixed item interval. Each work call loads the register and the item count from members and
 * stores them back at the end. The sequence therefore runs on across calls, however the stream is
 * split.
 */
#include "sx_additive_scrambler_bb.h"

#include <sx_sptr_magic.h>

sx_additive_scrambler_bb_sptr sx_make_additive_scrambler_bb(int mask, int seed, int len, int count)
{
    return std::dynamic_pointer_cast<sx_additive_scrambler_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_additive_scrambler_bb(mask, seed, len, count)));
}

sx_additive_scrambler_bb::sx_additive_scrambler_bb(int mask, int seed, int len, int count)
    : sx_sync_block("additive_scrambler_bb", sx_make_io_signature(1, 1, 1),
                    sx_make_io_signature(1, 1, 1)),
      d_lfsr(uint32_t(mask), uint32_t(seed), uint32_t(len)), d_count(count), d_bits(0)
{
}

int sx_additive_scrambler_bb::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    // Register and counts in locals: stores through out may alias members.
    sxi_lfsr lfsr = d_lfsr;
    const int count = d_count;
    int bits = d_bits;
    if (count <= 0) {
        for (int i = 0; i < noutput_items; i++)
            out[i] = in[i] ^ lfsr.step();
    } else {
        for (int i = 0; i < noutput_items; i++) {
            out[i] = in[i] ^ lfsr.step();
            // With count 3, items 0 to 2 take steps 0 to 2 and item 3 takes step 0 again.
            if (++bits == count) {
                lfsr.reset();
                bits = 0;
            }
        }
    }
    d_lfsr = lfsr;
    d_bits = bits;
    return noutput_items;
}
