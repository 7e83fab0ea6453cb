#pragma once
// Reshaper of opaque items: streams to vector.

#include <sx_sync_block.h>

#include <cstddef>

class sx_streams_to_vector;
typedef std::shared_ptr<sx_streams_to_vector> sx_streams_to_vector_sptr;

// Joins `nitems` streams into vectors of `nitems` items; items of
// `itemsize` bytes each.
sx_streams_to_vector_sptr sx_make_streams_to_vector(size_t itemsize, size_t nitems);

// Joins N streams into one stream of N-item vectors: element j of output
// vector i is item i of input j.
// Items are opaque byte strings of itemsize bytes, copied whole.
class sx_streams_to_vector : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_streams_to_vector_sptr sx_make_streams_to_vector(size_t itemsize, size_t nitems);
    sx_streams_to_vector(size_t itemsize, size_t nitems);
};
