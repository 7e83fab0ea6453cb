#pragma once
// Reshaper of opaque items: vector to streams.

#include <sx_sync_block.h>

#include <cstddef>

class sx_vector_to_streams;
typedef std::shared_ptr<sx_vector_to_streams> sx_vector_to_streams_sptr;

// Splits vectors of `nitems` items into `nitems` streams; items of
// `itemsize` bytes each.
sx_vector_to_streams_sptr sx_make_vector_to_streams(size_t itemsize, size_t nitems);

// Splits a stream of N-item vectors into N streams: item i of output j is
// element j of input vector i.
// Items are opaque byte strings of itemsize bytes, copied whole.
class sx_vector_to_streams : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_vector_to_streams_sptr sx_make_vector_to_streams(size_t itemsize, size_t nitems);
    sx_vector_to_streams(size_t itemsize, size_t nitems);
};
