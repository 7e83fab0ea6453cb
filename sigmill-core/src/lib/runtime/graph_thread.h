#pragma once
// What a scheduler thread knows about the graph it runs: which of its blocks
// it runs, and whether that graph has been asked to stop.

#include <atomic>

class sx_basic_block;

namespace sx_graph_thread {

// Marks the calling thread, for the scope's lifetime, as a thread that runs
// `block` (under the single-threaded loop: any one block of its part) for a
// graph. `enabled`, when given, is a loop's own run flag: clearing it asks
// the loop to stop, as an interruption of the thread does. Scopes nest; the
// previous marks come back when a scope ends.
class scope {
  public:
    scope(const sx_basic_block* block, const std::atomic<bool>* enabled);
    ~scope();
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;

  private:
    const sx_basic_block* d_prev_block;
    const std::atomic<bool>* d_prev_enabled;
};

// The block that the calling thread runs for a graph; null on any other
// thread.
const sx_basic_block* current_block();

// Whether the graph that the calling thread runs has been asked to stop: an
// interruption of the thread has been requested, or the loop's run flag has
// been cleared. Only looks; never throws. False on a thread that runs no
// graph and has not been interrupted.
bool stop_requested();

} // namespace sx_graph_thread
