#pragma once
// Reshaper of opaque items: stream to streams.

#include <sx_sync_decimator.h>

#include <cstddef>

class sx_stream_to_streams;
typedef std::shared_ptr<sx_stream_to_streams> sx_stream_to_streams_sptr;

// Deals a stream out to `nitems` streams; items of `itemsize` bytes each.
sx_stream_to_streams_sptr sx_make_stream_to_streams(size_t itemsize, size_t nitems);

// Deals one stream out to N streams: item i of output j is input item
// i * N + j.
// Items are opaque byte strings of itemsize bytes, copied whole.
class sx_stream_to_streams : public sx_sync_decimator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_stream_to_streams_sptr sx_make_stream_to_streams(size_t itemsize, size_t nitems);
    sx_stream_to_streams(size_t itemsize, size_t nitems);
};
