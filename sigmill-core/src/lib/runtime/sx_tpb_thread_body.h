#pragma once
// The loop of one block's thread under the thread-per-block scheduler.

#include <sx_block_executor.h>
#include <sx_runtime_types.h>

// Runs one block on the calling thread until it is done, its thread is
// interrupted or its code raises: the constructor is the whole loop. Each
// round delivers posted values to the block's message handler, runs one
// executor iteration and, by its result, wakes the neighbours or sleeps on
// the block's wake-up state until a neighbour reports a change or a value
// arrives. Destroying the body destroys the executor, which stops the block.
class sx_tpb_thread_body {
  public:
    sx_tpb_thread_body(sx_block_sptr block, int max_noutput_items);
    ~sx_tpb_thread_body();
    sx_tpb_thread_body(const sx_tpb_thread_body&) = delete;
    sx_tpb_thread_body& operator=(const sx_tpb_thread_body&) = delete;

  private:
    sx_block_executor d_exec;
};
