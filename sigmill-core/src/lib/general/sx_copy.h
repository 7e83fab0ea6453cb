#pragma once
// Passes one stream through unchanged.

#include <sx_block.h>

#include <atomic>
#include <cstddef>

class sx_copy;
typedef std::shared_ptr<sx_copy> sx_copy_sptr;

// A copy of a stream of `sizeof_stream_item`-byte items, enabled.
sx_copy_sptr sx_make_copy(size_t sizeof_stream_item);

// Copies its input to its output as a general block; while disabled it
// consumes its input and produces nothing.
class sx_copy : public sx_block {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // Copies while `enable` is true; drops its input while it is false.
    // May be called from any thread while the graph runs: each work call
    // reads the flag once, so it either copies all it consumes or drops it.
    void set_enabled(bool enable) { d_enabled.store(enable, std::memory_order_relaxed); }
    bool enabled() const { return d_enabled.load(std::memory_order_relaxed); }

  private:
    friend sx_copy_sptr sx_make_copy(size_t sizeof_stream_item);
    explicit sx_copy(size_t sizeof_stream_item);

    size_t d_itemsize;
    std::atomic<bool> d_enabled;
};
