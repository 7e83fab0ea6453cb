#pragma once
// Single-threaded scheduler.

#include <sx_scheduler.h>

#include <memory>

class sx_scheduler_threads;

// Runs each connected part of a flat flow graph on one thread of its own
// (all named "single-threaded-scheduler"), visiting the part's blocks in
// turn with an sx_single_threaded_scheduler. Stops its threads by
// interruption.
class sx_scheduler_sts : public sx_scheduler {
  public:
    // A new scheduler whose threads already run the graph. The graph must be
    // validated and set up; max_noutput_items is not used.
    static sx_scheduler_sptr make(sx_flat_flowgraph_sptr ffg, int max_noutput_items);

    sx_scheduler_sts(sx_flat_flowgraph_sptr ffg, int max_noutput_items);
    // Stops the threads without waiting for them.
    ~sx_scheduler_sts() override;

    // In a process forked from the one that made the scheduler, stop() and
    // wait() do nothing and the destructor leaves the threads' records
    // alone: the threads run in the parent only, and their records and
    // locks are copies as the fork found them.
    void stop() override;
    void wait() override;

  private:
    std::unique_ptr<sx_scheduler_threads> d_threads;
};
