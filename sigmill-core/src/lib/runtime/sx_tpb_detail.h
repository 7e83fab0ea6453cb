#pragma once
// Wake-up state of one block under the thread-per-block scheduler.

#include <sx_runtime_types.h>

#include <pmt.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstddef>
#include <deque>
#include <vector>

// The flags, conditions and queue of posted values through which block
// threads wake each other. Held by value in the block's detail. Neighbours set
// a flag and signal a condition under this state's mutex; only the block's
// own thread clears the flags, waits on the conditions and takes values out
// of the queue. The flags and the queue's size are atomic so that the block's
// thread can poll them without the mutex. A notification holds one
// neighbour's mutex at a time and never the caller's own.
class sx_tpb_detail {
  public:
    sx_tpb_detail();
    ~sx_tpb_detail();
    sx_tpb_detail(const sx_tpb_detail&) = delete;
    sx_tpb_detail& operator=(const sx_tpb_detail&) = delete;

    // Guards the queue; flags are set under it.
    boost::mutex mutex;
    // Set by an upstream neighbour when this block's input changed.
    std::atomic<bool> input_changed;
    boost::condition_variable input_cond;
    // Set by a downstream neighbour when it freed space in (or stopped
    // reading) a buffer that this block writes.
    std::atomic<bool> output_changed;
    boost::condition_variable output_cond;
    // Values posted to the block, oldest first.
    std::deque<pmt::pmt_handle> messages;
    // The size of the queue, changed under mutex and read without it by a
    // thread that polls.
    std::atomic<size_t> nmessages;

    // Appends a value and wakes the block's thread; neither flag changes.
    void insert_tail(pmt::pmt_handle msg);
    // Removes and returns the oldest value, or an empty handle; never waits.
    pmt::pmt_handle delete_head_nowait();
    // The same, for a caller that already holds mutex.
    pmt::pmt_handle delete_head_nowait_already_holding_mutex();

    // Under the mutex, sets the input-changed (output-changed) flag and
    // signals its condition: what a neighbour does to report a change.
    void set_input_changed();
    void set_output_changed();

    // Wake the writers of the buffers that d's block reads.
    void notify_upstream(sx_block_detail* d);
    // Wake the readers of the buffers that d's block writes.
    void notify_downstream(sx_block_detail* d);
    // notify_downstream(d), then notify_upstream(d).
    void notify_neighbors(sx_block_detail* d);

    // Fills out with the details that notify_upstream(d) (notify_downstream(d))
    // wakes, in the order it wakes them; false, with out empty, when a link to
    // a neighbour block is empty or expired.
    static bool upstream_details(sx_block_detail* d, std::vector<sx_block_detail_sptr>& out);
    static bool downstream_details(sx_block_detail* d, std::vector<sx_block_detail_sptr>& out);
};
