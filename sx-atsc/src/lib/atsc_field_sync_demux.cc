/*
 * Cuts parallel symbol and tag streams into data segments, using the tags alone to find the
 * boundaries. forecast records the window size and its absolute start, general_work calls work and
 * then consumes d_consume items, and work either searches for a field sync or copies segments. A
 * call that finds no segment start at its first tag only searches and returns no output; copying
 * begins in a later call, once the input starts on a boundary.
 */
#include "atsc_field_sync_demux.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

// Copies the tag's leading 32 bits out, which avoids the aliasing trouble of a pointer cast.
uint32_t word(const atsc::syminfo& t)
{
    uint32_t w;
    std::memcpy(&w, &t, sizeof w);
    return w;
}

bool is_segment_start(const atsc::syminfo& t)
{
    // Bit 20 must be set and the low ten bits zero; the other bits are ignored, so field sync
    // starts pass as well.
    return (word(t) & 0x1003FF) == 0x100000;
}

bool is_field_sync_start(const atsc::syminfo& t)
{
    // Beyond the segment start test, bits 10 to 18 must all be ones, which is 511, the field sync
    // segment index. Bit 19 is left out of the mask.
    return (word(t) & 0x17FFFF) == 0x17FC00;
}

} // namespace

atsc_field_sync_demux_sptr atsc_make_field_sync_demux()
{
    return std::dynamic_pointer_cast<atsc_field_sync_demux>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_field_sync_demux()));
}

// Until a field sync is met, segments are numbered from 0 and flagged as field 2.
atsc_field_sync_demux::atsc_field_sync_demux()
    : sx_block("atsc_field_sync_demux", sx_make_io_signature(2, 2, sizeof(float)),
               sx_make_io_signature(1, 1, sizeof(atsc_soft_data_segment))),
      d_locked(false), d_in_field2(true), d_segment_number(0), d_next_input(0), d_lost_index(0),
      d_inputs0_index(0), d_inputs0_size(0), d_consume(0)
{
}

void atsc_field_sync_demux::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // One output asks for 832 + 1664 = 2496 symbols, which leaves room for a field sync segment
    // that uses input without giving output.
    const int n = noutput_items * ATSC_SEGMENT_SYMBOLS + 2 * ATSC_SEGMENT_SYMBOLS;
    for (int& r : ninput_items_required)
        r = n;
    // work gets no input counts, so it relies on the window stored here and forecast has to run
    // before it.
    d_inputs0_size = n;
    d_inputs0_index = d_next_input;
}

int atsc_field_sync_demux::general_work(int noutput_items, std::vector<int>&,
                                        std::vector<const void*>& input_items,
                                        std::vector<void*>& output_items)
{
    const int r = work(noutput_items, input_items, output_items);
    // Consumption happens even when r is 0, otherwise a search would see the same input again.
    consume_each(d_consume);
    d_next_input += static_cast<uint64_t>(d_consume);
    return r;
}

int atsc_field_sync_demux::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    const atsc::syminfo* tags = static_cast<const atsc::syminfo*>(input_items[1]);
    atsc_soft_data_segment* out = static_cast<atsc_soft_data_segment*>(output_items[0]);
    d_consume = 0;

    if (!is_segment_start(tags[0])) {
        // d_locked keeps a loss from being reported again, and its index from being overwritten,
        // while the search goes on over several calls.
        if (d_locked) {
            d_lost_index = d_inputs0_index;
            d_locked = false;
            std::cerr << "atsc_field_sync_demux: lost sync at  " + std::to_string(d_lost_index) +
                             "\n"
                      << std::flush;
        }
        if (d_inputs0_size <= 1) {
            d_consume = 1;
            return 0;
        }
        for (int k = 1; k < d_inputs0_size; k++) {
            if (is_field_sync_start(tags[k])) {
                d_locked = true;
                std::cerr << "atsc_field_sync_demux: synced (" +
                                 std::string(tags[k].field_index == 0 ? "FIELD-1" : "FIELD-2") +
                                 ") at " + std::to_string(d_inputs0_index + k) +
                                 " [delta = " + std::to_string(d_inputs0_index + k - d_lost_index) +
                                 "]\n";
                // Stopping short of tags[k] puts the field sync at tags[0] of the next call, where
                // the copying loop handles it.
                d_consume = k;
                return 0;
            }
        }
        d_consume = d_inputs0_size;
        return 0;
    }

    int i = 0;
    int u = 0;
    while (true) {
        const atsc::syminfo& t = tags[u];
        if (is_field_sync_start(t)) {
            d_in_field2 = t.field_index != 0;
            d_segment_number = 0;
        } else {
            // Valid numbers are 0 to 311, so a 313th data segment without a field sync between
            // wraps to 0.
            if (d_segment_number > ATSC_DATA_SEGMENTS_PER_FIELD - 1) {
                std::cerr << "atsc_field_sync_demux: segment number overflow\n";
                d_segment_number = 0;
            }
            out[i].info.set_data_segment(d_in_field2, d_segment_number);
            std::memcpy(out[i].data, &in[u], ATSC_SEGMENT_SYMBOLS * sizeof(float));
            d_segment_number++;
            i++;
        }
        // A field sync advances u but not i: two outputs after a leading field sync use 3 * 832 =
        // 2496 symbols.
        u += ATSC_SEGMENT_SYMBOLS;
        if (i >= noutput_items)
            break;
        // Checked before the next pass so that the copy stays inside the forecast window.
        if (u + ATSC_SEGMENT_SYMBOLS > d_inputs0_size) {
            std::cerr << "atsc_field_sync_demux: ran out of input data\n";
            break;
        }
        if (!is_segment_start(tags[u])) {
            std::cerr << "atsc_field_sync_demux: lost sync at " +
                             std::to_string(d_inputs0_index + u) + "\n"
                      << std::flush;
            break;
        }
    }
    // After a lost boundary u still points at the offending tag, so the next call starts there and
    // goes into the search.
    d_consume = u;
    return i;
}
