/*
 * Copies a stream of fixed-size items while a flag is set and discards it while the flag is clear.
 * It is a general block because the two modes consume alike but produce different amounts, which a
 * fixed input-to-output ratio can't express.
 */
#include "sx_copy.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>

sx_copy_sptr sx_make_copy(size_t sizeof_stream_item)
{
    return std::dynamic_pointer_cast<sx_copy>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_copy(sizeof_stream_item)));
}

sx_copy::sx_copy(size_t sizeof_stream_item)
    : sx_block("copy", sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)),
               sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item))),
      d_itemsize(sizeof_stream_item), d_enabled(true)
{
}

bool sx_copy::check_topology(int ninputs, int noutputs)
{
    return ninputs == noutputs;
}

int sx_copy::general_work(int noutput_items, std::vector<int>& ninput_items,
                          std::vector<const void*>& input_items, std::vector<void*>& output_items)
{
    // One reading of the flag decides the whole call.
    const bool enabled = d_enabled.load(std::memory_order_relaxed);
    int n = std::min(noutput_items, ninput_items[0]);
    if (enabled)
        std::memcpy(output_items[0], input_items[0], static_cast<size_t>(n) * d_itemsize);
    // Input is consumed in both modes, so a disabled copy doesn't hold up its source: with 6 items
    // ready and room for 10, it consumes 6 and returns 0.
    consume_each(n);
    return enabled ? n : 0;
}
