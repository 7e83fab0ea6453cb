/*
 * Expands a stream of A-law bytes to 16-bit samples, one for one. Each output depends on its own
 * input byte alone, so the block keeps no state between calls and a stream may be split anywhere.
 */
#include "vocoder_alaw_decode_bs.h"

#include "g711.h"

#include <sx_sptr_magic.h>

vocoder_alaw_decode_bs_sptr vocoder_make_alaw_decode_bs()
{
    // The constructor is private, so blocks are made here and are held by a shared pointer from
    // the start.
    return std::dynamic_pointer_cast<vocoder_alaw_decode_bs>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_alaw_decode_bs()));
}

vocoder_alaw_decode_bs::vocoder_alaw_decode_bs()
    : sx_sync_block("vocoder_alaw_decode_bs", sx_make_io_signature(1, 1, sizeof(unsigned char)),
                    sx_make_io_signature(1, 1, sizeof(short)))
{
}

vocoder_alaw_decode_bs::~vocoder_alaw_decode_bs() {}

int vocoder_alaw_decode_bs::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    short* out = static_cast<short*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++)
        out[i] = static_cast<short>(alaw2linear(in[i]));
    return noutput_items;
}
