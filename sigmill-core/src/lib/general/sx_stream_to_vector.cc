/*
 * Regroups consecutive items into vectors without reordering a byte. The constructor makes the
 * output item a whole vector and the decimation factor nitems, so work can move everything with
 * one copy.
 */
#include "sx_stream_to_vector.h"

#include <sx_sptr_magic.h>
#include <vector_item_size.h>

#include <cstring>

namespace {
// Handed to vector_item_size; the block name is a separate literal in the constructor.
const char* const NAME = "stream_to_vector";
} // namespace

sx_stream_to_vector_sptr sx_make_stream_to_vector(size_t itemsize, size_t nitems)
{
    return std::dynamic_pointer_cast<sx_stream_to_vector>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_stream_to_vector(itemsize, nitems)));
}

sx_stream_to_vector::sx_stream_to_vector(size_t itemsize, size_t nitems)
    : sx_sync_decimator(
          "stream_to_vector", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
          sx_make_io_signature(
              1, 1, sigmill::detail::vector_item_size(itemsize, static_cast<int>(nitems), NAME)),
          static_cast<unsigned>(nitems))
{
}

int sx_stream_to_vector::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    const size_t vs = static_cast<size_t>(output_signature()->sizeof_stream_item(0));
    // Input and output share one layout: two vectors of three 4-byte items are a single 24-byte
    // copy.
    std::memcpy(output_items[0], input_items[0], static_cast<size_t>(noutput_items) * vs);
    return noutput_items;
}
