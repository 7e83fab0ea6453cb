/*
 * Descrambles packet records one for one, with a sequence that runs on across packets and work
 * calls until a record flagged as first segment restarts it.
 */
#include "atsc_derandomizer.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_derandomizer_sptr atsc_make_derandomizer()
{
    return std::dynamic_pointer_cast<atsc_derandomizer>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_derandomizer()));
}

atsc_derandomizer::atsc_derandomizer()
    : sx_sync_block("atsc_derandomizer",
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_no_sync)),
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet)))
{
    reset();
}

void atsc_derandomizer::reset()
{
    randomizer.reset();
}

int atsc_derandomizer::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    const atsc_mpeg_packet_no_sync* in =
        static_cast<const atsc_mpeg_packet_no_sync*>(input_items[0]);
    atsc_mpeg_packet* out = static_cast<atsc_mpeg_packet*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // The restart must precede derandomize, because the flagged packet itself is decoded from
        // the start of the sequence.
        if (in[i].info.flags & PLINFO_FIRST_SEGMENT)
            randomizer.reset();
        randomizer.derandomize(out[i], in[i]);
        // Both branches write the bit, so the descrambled value never survives: 0x47 becomes 0xc7
        // when flagged and stays 0x47 otherwise.
        if (in[i].info.flags & PLINFO_TRANSPORT_ERROR)
            out[i].data[1] |= 0x80;
        else
            out[i].data[1] &= 0x7f;
    }
    return noutput_items;
}
