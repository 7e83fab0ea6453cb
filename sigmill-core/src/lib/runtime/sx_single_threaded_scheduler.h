#pragma once
// Loop that runs the blocks of one connected part of a graph in turn.

#include <sx_flat_flowgraph.h>

#include <atomic>
#include <memory>

class sx_single_threaded_scheduler;
typedef std::shared_ptr<sx_single_threaded_scheduler> sx_single_threaded_scheduler_sptr;

sx_single_threaded_scheduler_sptr
sx_make_single_threaded_scheduler(const sx_block_vector_t& blocks);

// Visits the blocks it was given (topologically sorted, all wired: a null
// block or one without a detail raises std::invalid_argument) in turn
// on the calling thread, sizing each call by the rules of the block executor
// without locks, half-buffer caps, call caps, alignment, tags or messages.
// Sources are called only in a pass after one in which no call made
// progress. The loop never sleeps. It starts every block before the first
// visit and stops every block it started when it ends, also when a block
// raises (the exception then passes on).
class sx_single_threaded_scheduler {
  public:
    ~sx_single_threaded_scheduler();
    sx_single_threaded_scheduler(const sx_single_threaded_scheduler&) = delete;
    sx_single_threaded_scheduler& operator=(const sx_single_threaded_scheduler&) = delete;

    // Runs the loop until every block is finished, stop() is called or the
    // calling thread is asked to stop (boost::thread::interrupt).
    void run();
    // Makes a running loop end before its next block visit; may be called
    // from any thread.
    void stop();

  private:
    friend sx_single_threaded_scheduler_sptr
    sx_make_single_threaded_scheduler(const sx_block_vector_t& blocks);
    explicit sx_single_threaded_scheduler(const sx_block_vector_t& blocks);

    void main_loop();

    sx_block_vector_t d_blocks;
    std::atomic<bool> d_enabled;
};
