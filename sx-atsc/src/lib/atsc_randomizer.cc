/*
 * Numbers each packet, then scrambles it, restarting the scrambler wherever the numbering begins a
 * field. The segment counter, the field and the scrambler state persist between calls, so a field
 * may span several of them.
 */
#include "atsc_randomizer.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_randomizer_sptr atsc_make_randomizer()
{
    return std::dynamic_pointer_cast<atsc_randomizer>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_randomizer()));
}

atsc_randomizer::atsc_randomizer()
    : sx_sync_block("atsc_randomizer", sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet)),
                    sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet_no_sync)))
{
    reset();
}

void atsc_randomizer::reset()
{
    randomizer.reset();
    second_field = false;
    next_segment = 0;
}

int atsc_randomizer::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const atsc_mpeg_packet* in = static_cast<const atsc_mpeg_packet*>(input_items[0]);
    atsc_mpeg_packet_no_sync* out = static_cast<atsc_mpeg_packet_no_sync*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        out[i].info.set_data_segment(second_field, next_segment);
        // The counter already holds the next packet's number: after segment 311 it reaches 312,
        // wraps to 0 and switches the field.
        if (++next_segment == ATSC_DATA_SEGMENTS_PER_FIELD) {
            next_segment = 0;
            second_field = !second_field;
        }
        // The flag comes from set_data_segment above, and the reset must precede randomize so that
        // segment 0 is scrambled from the start of the sequence.
        if (out[i].info.flags & PLINFO_FIRST_SEGMENT)
            randomizer.reset();
        randomizer.randomize(out[i], in[i]);
    }
    return noutput_items;
}
