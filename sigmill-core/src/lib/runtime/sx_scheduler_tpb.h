#pragma once
// Thread-per-block scheduler.

#include <sx_scheduler.h>

#include <memory>

class sx_scheduler_threads;

// Runs every block that takes part in an edge of a flat flow graph on a
// thread of its own ("thread-per-block[I]: <sx_block NAME (ID)>", I the
// block's place in topological order). The threads wake each other through
// the blocks' wake-up state; the scheduler only starts, interrupts and
// joins them. A block whose thread ends by an exception is marked done and
// its neighbours woken, so that the rest of the graph can still finish.
class sx_scheduler_tpb : public sx_scheduler {
  public:
    // A new scheduler whose threads already run the graph. The graph must be
    // validated and set up.
    static sx_scheduler_sptr make(sx_flat_flowgraph_sptr ffg, int max_noutput_items);

    sx_scheduler_tpb(sx_flat_flowgraph_sptr ffg, int max_noutput_items);
    // Stops the threads without waiting for them.
    ~sx_scheduler_tpb() override;

    // In a process forked from the one that made the scheduler, stop() and
    // wait() do nothing and the destructor leaves the threads' records
    // alone: the threads run in the parent only, and their records and
    // locks are copies as the fork found them.
    void stop() override;
    void wait() override;

  private:
    std::unique_ptr<sx_scheduler_threads> d_threads;
};
