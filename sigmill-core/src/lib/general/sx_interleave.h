#pragma once
// Merges any number of streams into one, one item from each in turn.

#include <sx_sync_interpolator.h>

#include <cstddef>

class sx_interleave;
typedef std::shared_ptr<sx_interleave> sx_interleave_sptr;

sx_interleave_sptr sx_make_interleave(size_t itemsize);

// Interleaves the items of all connected inputs into its one output: output
// item k * N + j is item k of input j, N being the number of inputs. The ratio
// is 1 until a graph holding the block is validated, which sets it to N.
// Items are opaque byte strings of itemsize bytes.
class sx_interleave : public sx_sync_interpolator {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_interleave_sptr sx_make_interleave(size_t itemsize);
    explicit sx_interleave(size_t itemsize);

    size_t d_itemsize;
};
