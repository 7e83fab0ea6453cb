/*
 * Passes packet records one by one through d_deinterleaver, one out for each one in. The delay
 * lives in that member rather than in the block's input history, so packets must reach it in
 * stream order and its state has to survive from one work call to the next.
 */
#include "atsc_deinterleaver.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_deinterleaver_sptr atsc_make_deinterleaver()
{
    return std::dynamic_pointer_cast<atsc_deinterleaver>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_deinterleaver()));
}

atsc_deinterleaver::atsc_deinterleaver()
    : sx_sync_block("atsc_deinterleaver",
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded)),
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded)))
{
}

int atsc_deinterleaver::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>& output_items)
{
    const atsc_mpeg_packet_rs_encoded* in =
        static_cast<const atsc_mpeg_packet_rs_encoded*>(input_items[0]);
    atsc_mpeg_packet_rs_encoded* out = static_cast<atsc_mpeg_packet_rs_encoded*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++)
        d_deinterleaver.deinterleave(out[i], in[i]);
    return noutput_items;
}
