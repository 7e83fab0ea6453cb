/*
 * Copies a stream through unchanged up to a fixed total and then ends it, keeping the running
 * count across work() calls.
 */
#include "sx_head.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>

sx_head_sptr sx_make_head(size_t sizeof_stream_item, unsigned long long nitems)
{
    return std::dynamic_pointer_cast<sx_head>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_head(sizeof_stream_item, nitems)));
}

sx_head::sx_head(size_t sizeof_stream_item, unsigned long long nitems)
    : sx_sync_block("head", sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item))),
      d_nitems(nitems), d_ncopied_items(0)
{
}

int sx_head::work(int noutput_items, std::vector<const void*>& input_items,
                  std::vector<void*>& output_items)
{
    // Also keeps the unsigned subtraction below from wrapping; with nitems 0 the first call
    // already finishes.
    if (d_ncopied_items >= d_nitems)
        return SX_WORK_FINISHED;

    // With nitems 10, 8 already copied and room for 5, n is 2.
    uint64_t n = std::min<uint64_t>(d_nitems - d_ncopied_items, static_cast<uint64_t>(noutput_items));
    if (n == 0)
        return 0;

    size_t size = input_signature()->sizeof_stream_item(0);
    std::memcpy(output_items[0], input_items[0], static_cast<size_t>(n) * size);
    d_ncopied_items += n;
    return static_cast<int>(n);
}
