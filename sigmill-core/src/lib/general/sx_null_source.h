#pragma once
// Source of zero-valued items.

#include <sx_sync_block.h>

#include <cstddef>

class sx_null_source;
typedef std::shared_ptr<sx_null_source> sx_null_source_sptr;

// A source of one stream of zero items of `sizeof_stream_item` bytes.
sx_null_source_sptr sx_make_null_source(size_t sizeof_stream_item);

// Produces items of any size whose bytes are all zero; never finishes.
class sx_null_source : public sx_sync_block {
public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

private:
    friend sx_null_source_sptr sx_make_null_source(size_t sizeof_stream_item);
    explicit sx_null_source(size_t sizeof_stream_item);
};
