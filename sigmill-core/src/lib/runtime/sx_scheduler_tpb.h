#pragma once
// Thread-per-block scheduler.

#include <sx_scheduler.h>

#include <thread_group.h>

#include <boost/thread/mutex.hpp>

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

    void stop() override;
    void wait() override;

  private:
    sxutil::thread_group d_threads;
    // Serialises joins from several application threads.
    boost::mutex d_join_mutex;
};
