/*
 * Deals the items of one input to the connected outputs in rotation. The number of outputs is
 * known only once the graph is connected, so the block starts with a decimation of 1 and
 * check_topology sets the real ratio, which work relies on when it reads that many input items per
 * output item.
 */
#include "sx_deinterleave.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_deinterleave_sptr sx_make_deinterleave(size_t itemsize)
{
    return std::dynamic_pointer_cast<sx_deinterleave>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_deinterleave(itemsize)));
}

sx_deinterleave::sx_deinterleave(size_t itemsize)
    : sx_sync_decimator("deinterleave", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                        sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(itemsize)), 1),
      d_itemsize(itemsize)
{
}

bool sx_deinterleave::check_topology(int, int noutputs)
{
    // Sets the decimation and the relative rate; the output multiple stays 1.
    set_decimation(static_cast<unsigned>(noutputs));
    return true;
}

int sx_deinterleave::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const size_t nstreams = output_items.size();
    const char* in = static_cast<const char*>(input_items[0]);
    for (size_t i = 0; i < static_cast<size_t>(noutput_items); i++)
        for (size_t j = 0; j < nstreams; j++) {
            // With three outputs, input items 0 to 5 land as 0, 3 then 1, 4 then 2, 5.
            std::memcpy(static_cast<char*>(output_items[j]) + i * d_itemsize, in, d_itemsize);
            in += d_itemsize;
        }
    return noutput_items;
}
