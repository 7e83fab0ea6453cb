#pragma once
// Reshaper of opaque items: vector to stream.

#include <sx_sync_interpolator.h>

#include <cstddef>

class sx_vector_to_stream;
typedef std::shared_ptr<sx_vector_to_stream> sx_vector_to_stream_sptr;

// Unpacks vectors of `nitems` items into a stream; items of `itemsize`
// bytes each.
sx_vector_to_stream_sptr sx_make_vector_to_stream(size_t itemsize, size_t nitems);

// Unpacks every N-item vector of a stream into N consecutive items,
// element 0 first.
// Items are opaque byte strings of itemsize bytes, copied whole.
class sx_vector_to_stream : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_vector_to_stream_sptr sx_make_vector_to_stream(size_t itemsize, size_t nitems);
    sx_vector_to_stream(size_t itemsize, size_t nitems);
};
