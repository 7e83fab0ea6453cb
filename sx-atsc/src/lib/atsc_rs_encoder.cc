/*
 * Turns each record into a longer coded one, independently of its neighbours, so the block keeps
 * no position in the stream.
 */
#include "atsc_rs_encoder.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_rs_encoder_sptr atsc_make_rs_encoder()
{
    return std::dynamic_pointer_cast<atsc_rs_encoder>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_rs_encoder()));
}

atsc_rs_encoder::atsc_rs_encoder()
    : sx_sync_block("atsc_rs_encoder", sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_no_sync)),
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded)))
{
}

int atsc_rs_encoder::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const atsc_mpeg_packet_no_sync* in =
        static_cast<const atsc_mpeg_packet_no_sync*>(input_items[0]);
    atsc_mpeg_packet_rs_encoded* out = static_cast<atsc_mpeg_packet_rs_encoded*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // The information word is copied separately from the encode call, which is given the whole
        // records; later blocks rely on it for the segment and field.
        out[i].info = in[i].info;
        d_rs.encode(out[i], in[i]);
    }
    return noutput_items;
}
