#pragma once
// Drops the first N items of a stream and passes the rest.

#include <sx_block.h>

#include <cstddef>
#include <cstdint>

class sx_skiphead;
typedef std::shared_ptr<sx_skiphead> sx_skiphead_sptr;

// Drops the first `nitems_to_skip` items of a stream of
// `sizeof_stream_item`-byte items.
sx_skiphead_sptr sx_make_skiphead(size_t sizeof_stream_item, unsigned long long nitems_to_skip);

// Consumes every item offered; produces only those past the first
// nitems_to_skip, packed at the start of its output.
class sx_skiphead : public sx_block {
public:
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

private:
    friend sx_skiphead_sptr sx_make_skiphead(size_t sizeof_stream_item,
                                             unsigned long long nitems_to_skip);
    sx_skiphead(size_t sizeof_stream_item, unsigned long long nitems_to_skip);

    uint64_t d_nitems_to_skip;
    uint64_t d_nitems; // items seen so far
};
