#pragma once
// Passes the first N items of a stream, then finishes.

#include <sx_sync_block.h>

#include <cstddef>
#include <cstdint>

class sx_head;
typedef std::shared_ptr<sx_head> sx_head_sptr;

// A head for a stream of `sizeof_stream_item`-byte items that passes the
// first `nitems` of them.
sx_head_sptr sx_make_head(size_t sizeof_stream_item, unsigned long long nitems);

// Copies items through until nitems have passed (a 64-bit count), then
// reports itself finished on its next call.
class sx_head : public sx_sync_block {
public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

private:
    friend sx_head_sptr sx_make_head(size_t sizeof_stream_item, unsigned long long nitems);
    sx_head(size_t sizeof_stream_item, unsigned long long nitems);

    uint64_t d_nitems;
    uint64_t d_ncopied_items;
};
