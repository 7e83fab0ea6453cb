/*
 * Encodes packets in groups of NCODERS, one group per call, with an encoder member that lives as
 * long as the block.
 */
#include "atsc_trellis_encoder.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_trellis_encoder_sptr atsc_make_trellis_encoder()
{
    return std::dynamic_pointer_cast<atsc_trellis_encoder>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_trellis_encoder()));
}

atsc_trellis_encoder::atsc_trellis_encoder()
    : sx_sync_block("atsc_trellis_encoder",
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_rs_encoded)),
                    sx_make_io_signature(1, 1, sizeof(atsc_data_segment)))
{
    // Keeps the requested output a multiple of 12, so there is room for the full group that work
    // writes without looking at the count. Larger requests are met over several calls.
    set_output_multiple(atsci_trellis_encoder::NCODERS);
}

int atsc_trellis_encoder::work(int, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    d_encoder.encode(static_cast<atsc_data_segment*>(output_items[0]),
                     static_cast<const atsc_mpeg_packet_rs_encoded*>(input_items[0]));
    return atsci_trellis_encoder::NCODERS;
}
