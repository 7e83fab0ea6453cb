/*
 * Converts segments of symbol numbers into segments of float levels, one for one and without state
 * between calls. work carries the info across and leaves the symbols to map_to_soft_symbols.
 */
#include "atsc_ds_to_softds.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_ds_to_softds_sptr atsc_make_ds_to_softds()
{
    return std::dynamic_pointer_cast<atsc_ds_to_softds>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_ds_to_softds()));
}

atsc_ds_to_softds::atsc_ds_to_softds()
    : sx_sync_block("atsc_ds_to_softds", sx_make_io_signature(1, 1, sizeof(atsc_data_segment)),
                    sx_make_io_signature(1, 1, sizeof(atsc_soft_data_segment)))
{
}

void atsc_ds_to_softds::map_to_soft_symbols(atsc_soft_data_segment& out,
                                            const atsc_data_segment& in)
{
    // The eight values 0 to 7 land on odd levels spaced 2 apart and symmetric about zero: 0 gives
    // -7, 3 gives -1, 4 gives 1 and 7 gives 7.
    for (int i = 0; i < ATSC_SEGMENT_SYMBOLS; i++)
        out.data[i] = static_cast<float>(2 * in.data[i] - 7);
}

int atsc_ds_to_softds::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    const atsc_data_segment* in = static_cast<const atsc_data_segment*>(input_items[0]);
    atsc_soft_data_segment* out = static_cast<atsc_soft_data_segment*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // map_to_soft_symbols writes only the data, so the info has to be copied here.
        out[i].info = in[i].info;
        map_to_soft_symbols(out[i], in[i]);
    }
    return noutput_items;
}
