/*
 * Splits a flat graph into parts and starts one thread for each, which runs a single-threaded
 * scheduler over that part's blocks. Construction checks the graph, then starts the threads;
 * stop(), wait() and the destructor act on them through the shared thread record.
 */
#include "sx_scheduler_sts.h"

#include <sx_block.h>
#include <sx_single_threaded_scheduler.h>
#include <thread_body_wrapper.h>

#include "scheduler_threads.h"

#include <stdexcept>

namespace {

// What one part's thread runs.
class sts_container {
  public:
    explicit sts_container(sx_block_vector_t blocks) : d_blocks(std::move(blocks)) {}

    void operator()()
    {
        sx_single_threaded_scheduler_sptr sched = sx_make_single_threaded_scheduler(d_blocks);
        sched->run();
    }

  private:
    sx_block_vector_t d_blocks;
};

} // namespace

sx_scheduler_sptr sx_scheduler_sts::make(sx_flat_flowgraph_sptr ffg, int max_noutput_items)
{
    return sx_scheduler_sptr(new sx_scheduler_sts(ffg, max_noutput_items));
}

sx_scheduler_sts::sx_scheduler_sts(sx_flat_flowgraph_sptr ffg, int max_noutput_items)
    : sx_scheduler(ffg, max_noutput_items), d_threads(new sx_scheduler_threads())
{
    sx_basic_block_vector_vector_t parts = ffg->partition();
    std::vector<sx_block_vector_t> block_parts;
    for (const sx_basic_block_vector_t& part : parts) {
        block_parts.push_back(sx_flat_flowgraph::make_block_vector(part));
        // All parts are checked before the first thread starts, so a graph that is not set up
        // throws with nothing to interrupt or join.
        for (const sx_block_sptr& block : block_parts.back())
            if (!block || !block->detail())
                throw std::runtime_error("sx_scheduler_sts: graph not set up");
    }

    try {
        for (const sx_block_vector_t& blocks : block_parts)
            d_threads->group().create_thread(sxutil::thread_body_wrapper<sts_container>(
                sts_container(blocks), "single-threaded-scheduler"));
    } catch (...) {
        // A part without its thread cannot run: end the ones started.
        d_threads->group().interrupt_all();
        // The join must happen here, because the destructor does not run for an object whose
        // constructor throws.
        d_threads->group().join_all();
        throw;
    }
}

sx_scheduler_sts::~sx_scheduler_sts()
{
    sx_scheduler_threads::release(d_threads);
}

void sx_scheduler_sts::stop()
{
    d_threads->stop();
}

void sx_scheduler_sts::wait()
{
    d_threads->wait();
}
