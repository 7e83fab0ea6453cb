/*
 * Fills its single output with zero bytes and reports the full request on each call, so it does
 * not end the stream by itself.
 */
#include "sx_null_source.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_null_source_sptr sx_make_null_source(size_t sizeof_stream_item)
{
    return std::dynamic_pointer_cast<sx_null_source>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_null_source(sizeof_stream_item)));
}

sx_null_source::sx_null_source(size_t sizeof_stream_item)
    : sx_sync_block("null_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)))
{
}

int sx_null_source::work(int noutput_items, std::vector<const void*>&,
                         std::vector<void*>& output_items)
{
    // The item size is read back from the output signature because the block keeps no copy of it.
    size_t size = output_signature()->sizeof_stream_item(0);
    std::memset(output_items[0], 0, static_cast<size_t>(noutput_items) * size);
    return noutput_items;
}
