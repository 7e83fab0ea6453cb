#include "sx_keep_one_in_n.h"

#include <sx_sptr_magic.h>

#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cstring>

sx_keep_one_in_n_sptr sx_make_keep_one_in_n(size_t sizeof_stream_item, int n)
{
    return std::dynamic_pointer_cast<sx_keep_one_in_n>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_keep_one_in_n(sizeof_stream_item, n)));
}

sx_keep_one_in_n::sx_keep_one_in_n(size_t sizeof_stream_item, int n)
    : sx_block("keep_one_in_n", sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)),
               sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item))),
      d_n(n), d_count(n)
{
    set_tag_propagation_policy(TAG_PROPAGATE_NONE);
    set_n(n);
}

void sx_keep_one_in_n::set_n(int n)
{
    if (n < 1)
        n = 1;
    boost::lock_guard<boost::mutex> guard(d_mutex);
    d_n = n;
    d_count = n;
}

int sx_keep_one_in_n::general_work(int noutput_items, std::vector<int>& ninput_items,
                                   std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    const size_t itemsize = static_cast<size_t>(input_signature()->sizeof_stream_item(0));
    const char* in = static_cast<const char*>(input_items[0]);
    char* out = static_cast<char*>(output_items[0]);

    boost::lock_guard<boost::mutex> guard(d_mutex);

    // Walks the input up to each next kept item in one stride (the count is
    // at least 1 between calls). The walk stops right after the item that
    // fills the output, so a full call never consumes past its last kept
    // item; input left over when the input runs out first stays counted.
    int ni = 0;
    int no = 0;
    while (ni < ninput_items[0] && no < noutput_items) {
        const int stride = std::min(d_count, ninput_items[0] - ni);
        ni += stride;
        d_count -= stride;
        if (d_count <= 0) {
            std::memcpy(out + size_t(no) * itemsize, in + size_t(ni - 1) * itemsize, itemsize);
            no++;
            d_count = d_n;
        }
    }

    // Every tag of the walked input goes to the output, kept item or not. The
    // offset is divided exactly, so tags stay on their items however long
    // the stream runs.
    const uint64_t start = nitems_read(0);
    get_tags_in_range(d_tags, 0, start, start + static_cast<uint64_t>(ni));
    const uint64_t n = static_cast<uint64_t>(d_n);
    for (sx_tag_t& tag : d_tags) {
        tag.abs_offset /= n;
        add_item_tag(0, tag);
    }
    d_tags.clear();

    consume_each(ni);
    return no;
}
