/*
 * Hands coded packets one at a time to an interleaver member that lives as long as the block,
 * giving one packet out for each one in.
 */
#include "atsc_interleaver.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_interleaver_sptr atsc_make_interleaver()
{
    return std::dynamic_pointer_cast<atsc_interleaver>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_interleaver()));
}

atsc_interleaver::atsc_interleaver()
    : sx_sync_block("atsc_interleaver",
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded)),
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded)))
{
}

int atsc_interleaver::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& output_items)
{
    const atsc_mpeg_packet_rs_encoded* in =
        static_cast<const atsc_mpeg_packet_rs_encoded*>(input_items[0]);
    atsc_mpeg_packet_rs_encoded* out = static_cast<atsc_mpeg_packet_rs_encoded*>(output_items[0]);
    // Bytes of one packet come out in later ones, so the packets must pass in stream order; the
    // delayed bytes carry over from one call to the next.
    for (int i = 0; i < noutput_items; i++)
        d_interleaver.interleave(out[i], in[i]);
    return noutput_items;
}
