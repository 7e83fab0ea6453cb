/*
 * Translates bytes through a 256-entry table that the constructor builds and work only reads.
 * Every byte value has an entry, so the lookup needs no range check.
 */
#include "sx_map_bb.h"

#include <sx_sptr_magic.h>

#include <algorithm>

sx_map_bb_sptr sx_make_map_bb(const std::vector<int>& map)
{
    return std::dynamic_pointer_cast<sx_map_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_map_bb(map)));
}

sx_map_bb::sx_map_bb(const std::vector<int>& map)
    : sx_sync_block("map_bb", sx_make_io_signature(1, 1, 1), sx_make_io_signature(1, 1, 1))
{
    // Identity first, so a map of 3 entries changes bytes 0 to 2 only.
    for (int i = 0; i < 256; i++)
        d_map[i] = (unsigned char)i;
    const size_t n = std::min(map.size(), size_t(256));
    // Out-of-range values wrap: 256 becomes 0 and -1 becomes 255.
    for (size_t i = 0; i < n; i++)
        d_map[i] = (unsigned char)(unsigned(map[i]) & 0xff);
}

int sx_map_bb::work(int noutput_items, std::vector<const void*>& input_items,
                    std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++)
        out[i] = d_map[in[i]];
    return noutput_items;
}
