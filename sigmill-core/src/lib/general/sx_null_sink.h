#pragma once
// Sink that discards its items.

#include <sx_sync_block.h>

#include <cstddef>

class sx_null_sink;
typedef std::shared_ptr<sx_null_sink> sx_null_sink_sptr;

// A sink of one stream of items of `sizeof_stream_item` bytes.
sx_null_sink_sptr sx_make_null_sink(size_t sizeof_stream_item);

// Consumes items of any size and does nothing with them.
class sx_null_sink : public sx_sync_block {
public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

private:
    friend sx_null_sink_sptr sx_make_null_sink(size_t sizeof_stream_item);
    explicit sx_null_sink(size_t sizeof_stream_item);
};
