#pragma once
// Delays streams of any item size by a whole number of items.

#include <sx_block.h>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <cstddef>

class sx_delay;
typedef std::shared_ptr<sx_delay> sx_delay_sptr;

// Delays streams of `itemsize`-byte items by `delay` items. A delay below 0
// raises std::invalid_argument.
sx_delay_sptr sx_make_delay(size_t itemsize, int delay);

// Delays each of its input streams into the output of the same index by
// history() - 1 items, the delay. The initial delay comes from the zero items
// that the runtime places ahead of every input; afterwards the block copies
// one for one. set_delay may be called from any thread while the graph runs:
// the following calls insert zero items (the delay grew) or drop input items
// (it shrank) until the output has shifted by the difference. It is connected
// with as many outputs as inputs.
class sx_delay : public sx_block {
  public:
    // A delay below 0 raises std::invalid_argument and changes nothing.
    void set_delay(int delay);

    bool check_topology(int ninputs, int noutputs) override;
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend sx_delay_sptr sx_make_delay(size_t itemsize, int delay);
    sx_delay(size_t itemsize, int delay);

    size_t d_itemsize;
    // Items still to insert (> 0) or to drop (< 0) before the output reflects
    // the current delay; guarded, with the history change, by d_mutex.
    int d_delta;
    boost::mutex d_mutex;
};
