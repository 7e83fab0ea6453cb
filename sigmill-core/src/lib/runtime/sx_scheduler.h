#pragma once
// Abstract scheduler: runs the blocks of one flat flow graph.

#include <sx_flat_flowgraph.h>

#include <memory>

class sx_scheduler;
typedef std::shared_ptr<sx_scheduler> sx_scheduler_sptr;

// What the top block sees of a scheduler. A scheduler's threads already run
// the graph when its maker returns; stop() asks them to end and returns at
// once; wait() returns once all of them have ended (and at once when called
// again). stop() may be called while another thread is blocked in wait(),
// and also from one of the scheduler's own threads; wait() is called from
// application threads only.
class sx_scheduler {
  public:
    sx_scheduler(sx_flat_flowgraph_sptr ffg, int max_noutput_items);
    virtual ~sx_scheduler();
    sx_scheduler(const sx_scheduler&) = delete;
    sx_scheduler& operator=(const sx_scheduler&) = delete;

    virtual void stop() = 0;
    virtual void wait() = 0;
};
