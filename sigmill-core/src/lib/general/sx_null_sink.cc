/*
 * Discards one stream: in a sync block, returning the full count from work marks that many input
 * items as consumed, although none of them is read.
 */
#include "sx_null_sink.h"

#include <sx_sptr_magic.h>

sx_null_sink_sptr sx_make_null_sink(size_t sizeof_stream_item)
{
    return std::dynamic_pointer_cast<sx_null_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_null_sink(sizeof_stream_item)));
}

sx_null_sink::sx_null_sink(size_t sizeof_stream_item)
    : sx_sync_block("null_sink", sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)),
                    sx_make_io_signature(0, 0, 0))
{
}

int sx_null_sink::work(int noutput_items, std::vector<const void*>&, std::vector<void*>&)
{
    return noutput_items;
}
