/*
 * Copies a stream through after discarding a set number of leading items. general_work compares
 * the running count d_nitems with the limit, steps over the part of the block that lies below it
 * and copies the rest in one piece. The count carries over between calls, so a skip may span many
 * of them.
 */
#include "sx_skiphead.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>

sx_skiphead_sptr sx_make_skiphead(size_t sizeof_stream_item, unsigned long long nitems_to_skip)
{
    return std::dynamic_pointer_cast<sx_skiphead>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_skiphead(sizeof_stream_item, nitems_to_skip)));
}

sx_skiphead::sx_skiphead(size_t sizeof_stream_item, unsigned long long nitems_to_skip)
    : sx_block("skiphead", sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)),
               sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item))),
      d_nitems_to_skip(nitems_to_skip), d_nitems(0)
{
}

int sx_skiphead::general_work(int noutput_items, std::vector<int>&,
                              std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    if (noutput_items == 0)
        return 0;

    const char* in = static_cast<const char*>(input_items[0]);
    char* out = static_cast<char*>(output_items[0]);
    size_t size = output_signature()->sizeof_stream_item(0);

    int i = 0;
    while (i < noutput_items) {
        uint64_t seen = d_nitems + static_cast<uint64_t>(i);
        // Taken at most once per call, as the step either reaches the limit or uses up the block.
        // With 10 to skip, 8 seen and 5 offered, the step is 2 and the last 3 items are copied.
        if (seen < d_nitems_to_skip) {
            uint64_t step = std::min<uint64_t>(d_nitems_to_skip - seen,
                                               static_cast<uint64_t>(noutput_items - i));
            i += static_cast<int>(step);
            continue;
        }
        int n = noutput_items - i;
        if (n > 0)
            std::memcpy(out, in + static_cast<size_t>(i) * size, static_cast<size_t>(n) * size);
        // Skipped and copied items both count, as both are consumed.
        d_nitems += static_cast<uint64_t>(noutput_items);
        consume_each(noutput_items);
        return n;
    }
    d_nitems += static_cast<uint64_t>(noutput_items);
    consume_each(noutput_items);
    return 0;
}
