/*
 * Turns each input vector into consecutive output items with a single block copy, as the bytes
 * already lie in stream order.
 */
#include "sx_vector_to_stream.h"

#include <sx_sptr_magic.h>
#include <vector_item_size.h>

#include <cstring>

namespace {
const char* const NAME = "vector_to_stream";
} // namespace

sx_vector_to_stream_sptr sx_make_vector_to_stream(size_t itemsize, size_t nitems)
{
    return std::dynamic_pointer_cast<sx_vector_to_stream>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_vector_to_stream(itemsize, nitems)));
}

// nitems enters both the input item size and the interpolation factor. The two must agree, or the
// bytes read would not match the bytes written.
sx_vector_to_stream::sx_vector_to_stream(size_t itemsize, size_t nitems)
    : sx_sync_interpolator(
          "vector_to_stream",
          sx_make_io_signature(
              1, 1, sigmill::detail::vector_item_size(itemsize, static_cast<int>(nitems), NAME)),
          sx_make_io_signature(1, 1, static_cast<int>(itemsize)), static_cast<unsigned>(nitems))
{
}

int sx_vector_to_stream::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    // Size of one output item, not of a vector. With 4-byte items, nitems 3 and noutput_items 6,
    // two vectors or 24 bytes are copied.
    const size_t s = static_cast<size_t>(output_signature()->sizeof_stream_item(0));
    // The output multiple makes noutput_items a multiple of the vector
    // length; only whole vectors are copied and reported either way.
    const int n = noutput_items - noutput_items % static_cast<int>(interpolation());
    std::memcpy(output_items[0], input_items[0], static_cast<size_t>(n) * s);
    return n;
}
