/*
 * Deals the items of one stream of vectors out to as many output streams as a vector has items.
 * The constructor puts both sizes into the signatures and work reads them back from there and from
 * the output count, so the block keeps no fields of its own.
 */
#include "sx_vector_to_streams.h"

#include <sx_sptr_magic.h>
#include <vector_item_size.h>

#include <cstring>

namespace {
const char* const NAME = "vector_to_streams";
} // namespace

sx_vector_to_streams_sptr sx_make_vector_to_streams(size_t itemsize, size_t nitems)
{
    return std::dynamic_pointer_cast<sx_vector_to_streams>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_vector_to_streams(itemsize, nitems)));
}

sx_vector_to_streams::sx_vector_to_streams(size_t itemsize, size_t nitems)
    : sx_sync_block(
          "vector_to_streams",
          sx_make_io_signature(
              1, 1, sigmill::detail::vector_item_size(itemsize, static_cast<int>(nitems), NAME)),
          sx_make_io_signature(static_cast<int>(nitems), static_cast<int>(nitems),
                               static_cast<int>(itemsize)))
{
}

int sx_vector_to_streams::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    const size_t s = static_cast<size_t>(output_signature()->sizeof_stream_item(0));
    const size_t nstreams = output_items.size();
    const char* in = static_cast<const char*>(input_items[0]);
    // Input is read straight through while outputs advance once per vector. With 3 streams of
    // 4-byte items, element 2 of vector 1 moves from input byte 20 to byte 4 of output 2.
    for (size_t i = 0; i < static_cast<size_t>(noutput_items); i++)
        for (size_t j = 0; j < nstreams; j++) {
            std::memcpy(static_cast<char*>(output_items[j]) + i * s, in, s);
            in += s;
        }
    return noutput_items;
}
