#pragma once
// Single-threaded scheduler.

#include <sx_scheduler.h>

#include <thread_group.h>

#include <boost/thread/mutex.hpp>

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

    void stop() override;
    void wait() override;

  private:
    sxutil::thread_group d_threads;
    // Serialises joins from several application threads.
    boost::mutex d_join_mutex;
};
