/*
 * Gathers item i of every input into output vector i. As a sync block it uses one item per input
 * for each vector produced; work writes the elements in input order through one advancing pointer.
 */
#include "sx_streams_to_vector.h"

#include <sx_sptr_magic.h>
#include <vector_item_size.h>

#include <cstring>

namespace {
const char* const NAME = "streams_to_vector";
} // namespace

sx_streams_to_vector_sptr sx_make_streams_to_vector(size_t itemsize, size_t nitems)
{
    return std::dynamic_pointer_cast<sx_streams_to_vector>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_streams_to_vector(itemsize, nitems)));
}

sx_streams_to_vector::sx_streams_to_vector(size_t itemsize, size_t nitems)
    : sx_sync_block(
          "streams_to_vector",
          sx_make_io_signature(static_cast<int>(nitems), static_cast<int>(nitems),
                               static_cast<int>(itemsize)),
          sx_make_io_signature(
              1, 1, sigmill::detail::vector_item_size(itemsize, static_cast<int>(nitems), NAME)))
{
}

int sx_streams_to_vector::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    // Taken from the input signature, because an output item here is a whole vector.
    const size_t s = static_cast<size_t>(input_signature()->sizeof_stream_item(0));
    const size_t nstreams = input_items.size();
    char* out = static_cast<char*>(output_items[0]);
    for (size_t i = 0; i < static_cast<size_t>(noutput_items); i++)
        for (size_t j = 0; j < nstreams; j++) {
            std::memcpy(out, static_cast<const char*>(input_items[j]) + i * s, s);
            // Not reset between vectors: after nstreams elements it already stands at the start of
            // the next, as vectors are packed without gaps.
            out += s;
        }
    return noutput_items;
}
