/*
 * Compresses 16-bit samples to A-law bytes, one for one. No sample influences another, so the
 * result is the same however the stream is divided into calls.
 */
#include "vocoder_alaw_encode_sb.h"

#include "g711.h"

#include <sx_sptr_magic.h>

vocoder_alaw_encode_sb_sptr vocoder_make_alaw_encode_sb()
{
    // The shared pointer is cast down to the block's own type; a mismatch would give a null
    // pointer rather than an exception.
    return std::dynamic_pointer_cast<vocoder_alaw_encode_sb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_alaw_encode_sb()));
}

vocoder_alaw_encode_sb::vocoder_alaw_encode_sb()
    : sx_sync_block("vocoder_alaw_encode_sb", sx_make_io_signature(1, 1, sizeof(short)),
                    sx_make_io_signature(1, 1, sizeof(unsigned char)))
{
}

vocoder_alaw_encode_sb::~vocoder_alaw_encode_sb() {}

int vocoder_alaw_encode_sb::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    // The signature fixes one input and one output, so index 0 is the whole set.
    const short* in = static_cast<const short*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++)
        out[i] = linear2alaw(in[i]);
    return noutput_items;
}
