#pragma once
// Reshaper of opaque items: stream to vector.

#include <sx_sync_decimator.h>

#include <cstddef>

class sx_stream_to_vector;
typedef std::shared_ptr<sx_stream_to_vector> sx_stream_to_vector_sptr;

// Packs a stream into vectors of `nitems` items; items of `itemsize` bytes each.
sx_stream_to_vector_sptr sx_make_stream_to_vector(size_t itemsize, size_t nitems);

// Packs every N consecutive items of a stream into one vector item, the
// first of them as element 0.
// Items are opaque byte strings of itemsize bytes, copied whole.
class sx_stream_to_vector : public sx_sync_decimator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_stream_to_vector_sptr sx_make_stream_to_vector(size_t itemsize, size_t nitems);
    sx_stream_to_vector(size_t itemsize, size_t nitems);
};
