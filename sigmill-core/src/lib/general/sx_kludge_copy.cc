/*
 * Copies each input stream to the output of the same index, with one block copy per stream and
 * call. It keeps no state but the item size, and work relies on check_topology having admitted
 * only equal stream counts.
 */
#include "sx_kludge_copy.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_kludge_copy_sptr sx_make_kludge_copy(size_t sizeof_stream_item)
{
    return std::dynamic_pointer_cast<sx_kludge_copy>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_kludge_copy(sizeof_stream_item)));
}

sx_kludge_copy::sx_kludge_copy(size_t sizeof_stream_item)
    : sx_sync_block("kludge_copy",
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item)),
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item))),
      d_itemsize(sizeof_stream_item)
{
}

bool sx_kludge_copy::check_topology(int ninputs, int noutputs)
{
    // work bounds its loop by the inputs alone, so with fewer outputs it would index past the end
    // of output_items.
    return ninputs == noutputs;
}

int sx_kludge_copy::work(int noutput_items, std::vector<const void*>& input_items,
                         std::vector<void*>& output_items)
{
    for (size_t i = 0; i < input_items.size(); i++)
        std::memcpy(output_items[i], input_items[i],
                    static_cast<size_t>(noutput_items) * d_itemsize);
    return noutput_items;
}
