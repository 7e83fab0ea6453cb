#pragma once
// Interpolator that writes every input item several times in a row.

#include <sx_sync_interpolator.h>

#include <cstddef>

class sx_repeat;
typedef std::shared_ptr<sx_repeat> sx_repeat_sptr;

// Repeats each item of a stream of `sizeof_stream_item`-byte items `repeat`
// times. A repeat count below 1 raises std::invalid_argument
// "sx_block::set_output_multiple"; no block is made.
sx_repeat_sptr sx_make_repeat(size_t sizeof_stream_item, int repeat);

// Writes each item of a stream of opaque items `repeat` times to
// consecutive output positions; relative rate and output multiple are the
// repeat count.
class sx_repeat : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_repeat_sptr sx_make_repeat(size_t sizeof_stream_item, int repeat);
    sx_repeat(size_t sizeof_stream_item, int repeat);

    int d_repeat;
    size_t d_itemsize;
};
