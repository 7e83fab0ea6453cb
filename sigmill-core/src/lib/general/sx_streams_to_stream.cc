/*
 * Interleaves one item from each input in turn into a single output. The constructor gives nitems
 * as both the fixed input count and the interpolation factor, so each pass over the inputs yields
 * nitems output items and uses one item of each input.
 */
#include "sx_streams_to_stream.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_streams_to_stream_sptr sx_make_streams_to_stream(size_t itemsize, size_t nitems)
{
    return std::dynamic_pointer_cast<sx_streams_to_stream>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_streams_to_stream(itemsize, nitems)));
}

sx_streams_to_stream::sx_streams_to_stream(size_t itemsize, size_t nitems)
    : sx_sync_interpolator("streams_to_stream",
                           sx_make_io_signature(static_cast<int>(nitems), static_cast<int>(nitems),
                                                static_cast<int>(itemsize)),
                           sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                           static_cast<unsigned>(nitems))
{
}

int sx_streams_to_stream::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    const size_t s = static_cast<size_t>(output_signature()->sizeof_stream_item(0));
    const size_t nstreams = input_items.size();
    char* out = static_cast<char*>(output_items[0]);
    // The output multiple makes noutput_items a multiple of the stream
    // count; only whole passes are written and reported either way.
    const size_t npasses = static_cast<size_t>(noutput_items) / nstreams;
    // With 3 inputs and 6 output items there are two passes: item 0 of inputs 0, 1 and 2, then
    // item 1 of each.
    for (size_t k = 0; k < npasses; k++)
        for (size_t j = 0; j < nstreams; j++) {
            std::memcpy(out, static_cast<const char*>(input_items[j]) + k * s, s);
            out += s;
        }
    // The count is in output items, not passes.
    return static_cast<int>(npasses * nstreams);
}
