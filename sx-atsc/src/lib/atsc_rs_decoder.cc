/*
 * Decodes each packet independently of the others and records the outcome in the pipeline
 * information that travels with it, so later blocks can tell damaged packets.
 */
#include "atsc_rs_decoder.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_rs_decoder_sptr atsc_make_rs_decoder()
{
    return std::dynamic_pointer_cast<atsc_rs_decoder>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_rs_decoder()));
}

atsc_rs_decoder::atsc_rs_decoder()
    : sx_sync_block("atsc_rs_decoder",
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded)),
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_no_sync)))
{
}

int atsc_rs_decoder::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const atsc_mpeg_packet_rs_encoded* in =
        static_cast<const atsc_mpeg_packet_rs_encoded*>(input_items[0]);
    atsc_mpeg_packet_no_sync* out = static_cast<atsc_mpeg_packet_no_sync*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // Copied before the flag is set, since a later copy would overwrite the decoder's verdict
        // with the incoming flag. The segment number and other flags stay as received.
        out[i].info = in[i].info;
        const int n = d_rs.decode(out[i], in[i]);
        out[i].info.set_transport_error(n == -1);
    }
    return noutput_items;
}
