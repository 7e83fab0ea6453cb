#pragma once
// Reshaper of opaque items: streams to stream.

#include <sx_sync_interpolator.h>

#include <cstddef>

class sx_streams_to_stream;
typedef std::shared_ptr<sx_streams_to_stream> sx_streams_to_stream_sptr;

// Merges `nitems` streams into one; items of `itemsize` bytes each.
sx_streams_to_stream_sptr sx_make_streams_to_stream(size_t itemsize, size_t nitems);

// Merges N streams into one, item by item: output item k * N + j is item k
// of input j.
// Items are opaque byte strings of itemsize bytes, copied whole.
class sx_streams_to_stream : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_streams_to_stream_sptr sx_make_streams_to_stream(size_t itemsize, size_t nitems);
    sx_streams_to_stream(size_t itemsize, size_t nitems);
};
