#pragma once
// One scheduling step of one stream block.

#include <sx_block.h>
#include <sx_runtime_types.h>
#include <sx_tags.h>

#include <cstdint>
#include <vector>

// Runs one stream block step by step for the thread that owns it: each
// iteration decides how many output items the block may make now, checks
// that its inputs can supply them, calls general_work, moves the stream tags
// of the consumed input to the outputs by the block's tag policy, commits
// the output and reports what happened. Making the executor calls the
// block's start(), destroying it calls its stop(). The block must have its
// detail (its graph set up) before the executor is made, and keeps it while
// the executor lives.
class sx_block_executor {
  public:
    enum state {
        MADE_OUTPUT = 0,    // the work call ran and produced output
        NO_OUTPUT = 1,      // the work call ran, produced nothing; the block has inputs
        INPUT_BLOCKED = 2,  // the inputs cannot supply even the smallest call
        OUTPUT_BLOCKED = 3, // an output buffer has no room
        DONE = 4,           // the block is finished
    };

    // Calls block->start(); an exception from it leaves the constructor and
    // stop() is then never called.
    sx_block_executor(sx_block_sptr block, int max_noutput_items);
    // Calls the block's stop(). An exception from stop() passes on, unless
    // the executor is destroyed by another exception leaving its thread.
    ~sx_block_executor() noexcept(false);
    sx_block_executor(const sx_block_executor&) = delete;
    sx_block_executor& operator=(const sx_block_executor&) = delete;

    // One iteration. Exceptions of the block's code pass through; nothing is
    // committed for that iteration then.
    state run_one_iteration();

  private:
    state finish();

    sx_block_sptr d_block;
    std::vector<int> d_ninput_items_required;
    std::vector<int> d_ninput_items;
    std::vector<const void*> d_input_items;
    std::vector<bool> d_input_done;
    std::vector<void*> d_output_items;
    std::vector<uint64_t> d_start_nitems_read;
    std::vector<sx_tag_t> d_returned_tags;
    int d_max_noutput_items;
    // The block's detail, taken once: it is replaced only while no
    // scheduler runs the block.
    sx_block_detail_sptr d_detail;
    // The detail's readers and buffers, taken at the first iteration.
    std::vector<sx_buffer_reader*> d_readers;
    std::vector<sx_buffer*> d_buffers;
    bool d_wired;
    // The smallest capacity of the buffers the inputs read; set when wired.
    unsigned d_min_input_capacity;
};
