/*
 * Copies data segments through and builds one extra segment ahead of each one flagged as first of
 * a field, so more items come out than go in. The scheduler enters at general_work, which runs
 * work and then consumes the number of inputs that work left in d_consumed. The pending-sync flag
 * and the saved symbols live in the object, so a field may be split across calls at any point.
 */
#include "atsc_field_sync_mux.h"

#include <atsc_pnXXX.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cstring>

namespace {

// A bit b of a sync pattern goes out as level -5 (0) or +5 (1).
const unsigned char bin_map[2] = {1, 6};

const unsigned char vsb_mode[24] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1,
                                    1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};

} // namespace

void init_field_sync_common(unsigned char* symbols, int invert, const unsigned char* saved)
{
    int i = 0;
    symbols[i++] = bin_map[1]; // segment sync
    symbols[i++] = bin_map[0];
    symbols[i++] = bin_map[0];
    symbols[i++] = bin_map[1];
    for (int j = 0; j < 511; j++)
        symbols[i++] = bin_map[atsc_pn511[j]];
    for (int j = 0; j < 63; j++)
        symbols[i++] = bin_map[atsc_pn63[j]];
    // XOR with 1 flips each bit, so a 0 goes out as 6 instead of 1; only the low bit of invert
    // counts.
    for (int j = 0; j < 63; j++)
        symbols[i++] = bin_map[atsc_pn63[j] ^ (invert & 1)];
    for (int j = 0; j < 63; j++)
        symbols[i++] = bin_map[atsc_pn63[j]];
    for (unsigned char b : vsb_mode)
        symbols[i++] = bin_map[b];
    // The sequence runs once and then restarts for 29 more symbols. With the saved ones the total
    // is 4 + 511 + 3 * 63 + 24 + 92 + 12 = 832.
    for (int j = 0; j < 92; j++)
        symbols[i++] = bin_map[atsc_pn63[j % 63]];
    // These are symbol values already, not bits, so they bypass bin_map.
    std::memcpy(&symbols[i], saved, 12);
}

atsc_field_sync_mux_sptr atsc_make_field_sync_mux()
{
    return std::dynamic_pointer_cast<atsc_field_sync_mux>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_field_sync_mux()));
}

atsc_field_sync_mux::atsc_field_sync_mux()
    : sx_block("atsc_field_sync_mux", sx_make_io_signature(1, 1, sizeof(atsc_data_segment)),
               sx_make_io_signature(1, 1, sizeof(atsc_data_segment))),
      d_already_output_field_sync(false), d_consumed(0)
{
    std::memset(d_saved_symbols, 0, sizeof d_saved_symbols);
}

void atsc_field_sync_mux::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // Each output uses at most one input, so this is an upper bound and in[j] stays within what
    // was asked for.
    for (int& n : ninput_items_required)
        n = noutput_items;
}

int atsc_field_sync_mux::general_work(int noutput_items, std::vector<int>&,
                                      std::vector<const void*>& input_items,
                                      std::vector<void*>& output_items)
{
    int r = work(noutput_items, input_items, output_items);
    consume_each(d_consumed);
    return r;
}

int atsc_field_sync_mux::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    const atsc_data_segment* in = static_cast<const atsc_data_segment*>(input_items[0]);
    atsc_data_segment* out = static_cast<atsc_data_segment*>(output_items[0]);
    int j = 0;
    for (int i = 0; i < noutput_items; i++) {
        const atsc_data_segment& s = in[j];
        if (s.info.flags & PLINFO_FIRST_SEGMENT) {
            if (!d_already_output_field_sync) {
                std::memset(&out[i].info, 0, sizeof out[i].info);
                init_field_sync_common(out[i].data, (s.info.flags & PLINFO_FIELD2) ? 1 : 0,
                                       d_saved_symbols);
                // j stays put, so the next pass, perhaps in a later call, meets the same segment
                // again and copies it. Three outputs from inputs 0, 1, 2 of a new field are sync,
                // 0, 1, and d_consumed is 2.
                d_already_output_field_sync = true;
                continue;
            }
            out[i] = s;
            // Cleared once the first segment is out, so that the next field gets its own sync.
            d_already_output_field_sync = false;
            j++;
            continue;
        }
        out[i] = s;
        if ((s.info.flags & PLINFO_DATA_SEGMENT) && s.info.segment_number == 311)
            std::memcpy(d_saved_symbols, &s.data[ATSC_SEGMENT_SYMBOLS - N_SAVED_SYMBOLS],
                        N_SAVED_SYMBOLS);
        j++;
    }
    d_consumed = j;
    return noutput_items;
}
