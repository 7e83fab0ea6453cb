#pragma once
// Deals one stream out to any number of streams, one item to each in turn.

#include <sx_sync_decimator.h>

#include <cstddef>

class sx_deinterleave;
typedef std::shared_ptr<sx_deinterleave> sx_deinterleave_sptr;

sx_deinterleave_sptr sx_make_deinterleave(size_t itemsize);

// Deinterleaves its one input into all connected outputs: item i of output j
// is input item i * N + j, N being the number of outputs. The ratio is 1 until
// a graph holding the block is validated, which sets it to 1 / N. Items are
// opaque byte strings of itemsize bytes.
class sx_deinterleave : public sx_sync_decimator {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_deinterleave_sptr sx_make_deinterleave(size_t itemsize);
    explicit sx_deinterleave(size_t itemsize);

    size_t d_itemsize;
};
