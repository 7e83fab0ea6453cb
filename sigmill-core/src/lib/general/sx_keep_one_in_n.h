#pragma once
// Decimator that keeps every n-th item of a stream.

#include <sx_block.h>

#include <boost/thread/mutex.hpp>

#include <cstddef>

class sx_keep_one_in_n;
typedef std::shared_ptr<sx_keep_one_in_n> sx_keep_one_in_n_sptr;

// Keeps one in `n` items (a value below 1 counts as 1) of a stream of
// `sizeof_stream_item`-byte items.
sx_keep_one_in_n_sptr sx_make_keep_one_in_n(size_t sizeof_stream_item, int n);

// Passes on input items n - 1, 2n - 1, 3n - 1, ... of a stream of opaque
// items and drops the rest. The runtime's tag propagation is switched off:
// the block re-adds every tag of the consumed input itself, at the input
// offset divided by n (whole division), so no tag is lost with a dropped
// item. The relative rate stays 1.
class sx_keep_one_in_n : public sx_block {
  public:
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // Sets the keep interval `n` (a value below 1 counts as 1) and restarts the
    // pattern: the next kept item is the n-th input item after the call.
    // Safe to call while the graph runs.
    void set_n(int n);

  private:
    friend sx_keep_one_in_n_sptr sx_make_keep_one_in_n(size_t sizeof_stream_item, int n);
    sx_keep_one_in_n(size_t sizeof_stream_item, int n);

    // Guards d_n and d_count against set_n from the application's thread.
    boost::mutex d_mutex;
    int d_n;
    int d_count;                  // items still to pass before the next kept one
    std::vector<sx_tag_t> d_tags; // reused by every call
};
