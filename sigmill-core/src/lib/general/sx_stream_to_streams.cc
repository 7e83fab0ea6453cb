/*
 * Deals input items to the outputs in rotation. The constructor passes nitems as the decimation
 * factor, so one item on every output uses up nitems input items; work walks the input once, front
 * to back, with one copy per item.
 */
#include "sx_stream_to_streams.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_stream_to_streams_sptr sx_make_stream_to_streams(size_t itemsize, size_t nitems)
{
    return std::dynamic_pointer_cast<sx_stream_to_streams>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_stream_to_streams(itemsize, nitems)));
}

sx_stream_to_streams::sx_stream_to_streams(size_t itemsize, size_t nitems)
    : sx_sync_decimator("stream_to_streams", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                        sx_make_io_signature(static_cast<int>(nitems), static_cast<int>(nitems),
                                             static_cast<int>(itemsize)),
                        static_cast<unsigned>(nitems))
{
}

int sx_stream_to_streams::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    const size_t s = static_cast<size_t>(output_signature()->sizeof_stream_item(0));
    // Equals nitems, as the output signature has the same minimum and maximum.
    const size_t nstreams = output_items.size();
    const char* in = static_cast<const char*>(input_items[0]);
    for (size_t i = 0; i < static_cast<size_t>(noutput_items); i++)
        for (size_t j = 0; j < nstreams; j++) {
            // With 3 outputs, input items 0 to 5 leave 0 and 3 on output 0, and 1 and 4 on output
            // 1.
            std::memcpy(static_cast<char*>(output_items[j]) + i * s, in, s);
            in += s;
        }
    return noutput_items;
}
