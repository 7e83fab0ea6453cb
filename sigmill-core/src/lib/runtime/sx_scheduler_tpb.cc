#include "sx_scheduler_tpb.h"

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_tpb_thread_body.h>
#include <thread_body_wrapper.h>

#include "scheduler_threads.h"

#include "graph_thread.h"

#include <boost/thread/thread.hpp>

#include <sstream>
#include <stdexcept>

namespace {

// What one block's thread runs.
class tpb_container {
  public:
    tpb_container(sx_block_sptr block, int max_noutput_items)
        : d_block(std::move(block)), d_max_noutput_items(max_noutput_items)
    {
    }

    void operator()()
    {
        // From the block's start() to its stop(), its code can tell that it
        // runs on its graph's thread.
        const sx_graph_thread::scope marked(d_block.get(), nullptr);
        try {
            sx_tpb_thread_body body(d_block, d_max_noutput_items);
        } catch (const boost::thread_interrupted&) {
            throw; // the whole graph is being stopped
        } catch (...) {
            // The block cannot go on: mark it done and wake its neighbours so
            // that they see its buffers done and finish instead of waiting
            // for it forever.
            try {
                sx_block_detail_sptr d = d_block->detail();
                d->set_done(true);
                d->tpb.notify_neighbors(d.get());
            } catch (...) {
            }
            throw;
        }
    }

  private:
    sx_block_sptr d_block;
    int d_max_noutput_items;
};

} // namespace

sx_scheduler_sptr sx_scheduler_tpb::make(sx_flat_flowgraph_sptr ffg, int max_noutput_items)
{
    return sx_scheduler_sptr(new sx_scheduler_tpb(ffg, max_noutput_items));
}

sx_scheduler_tpb::sx_scheduler_tpb(sx_flat_flowgraph_sptr ffg, int max_noutput_items)
    : sx_scheduler(ffg, max_noutput_items), d_threads(new sx_scheduler_threads())
{
    sx_block_vector_t blocks =
        sx_flat_flowgraph::make_block_vector(ffg->topological_sort(ffg->calc_used_blocks()));

    for (const sx_block_sptr& block : blocks) {
        if (!block || !block->detail())
            throw std::runtime_error("sx_scheduler_tpb: graph not set up");
    }

    // Every done flag is cleared before any thread can look at one.
    for (const sx_block_sptr& block : blocks)
        block->detail()->set_done(false);

    try {
        for (size_t i = 0; i < blocks.size(); i++) {
            std::ostringstream name;
            name << "thread-per-block[" << i << "]: " << blocks[i].get();
            d_threads->group().create_thread(sxutil::thread_body_wrapper<tpb_container>(
                tpb_container(blocks[i], max_noutput_items), name.str()));
        }
    } catch (...) {
        // A graph with a missing thread cannot run: end the ones started.
        d_threads->group().interrupt_all();
        d_threads->group().join_all();
        throw;
    }
}

sx_scheduler_tpb::~sx_scheduler_tpb()
{
    sx_scheduler_threads::release(d_threads);
}

void sx_scheduler_tpb::stop()
{
    d_threads->stop();
}

void sx_scheduler_tpb::wait()
{
    d_threads->wait();
}
