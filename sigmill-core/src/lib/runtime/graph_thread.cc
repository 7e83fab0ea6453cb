/*
 * Keeps two thread-local marks that a scope saves, overwrites and puts back, so the queries need
 * no lock and answer for the calling thread alone.
 */
#include "graph_thread.h"

#include <boost/thread/thread.hpp>

namespace sx_graph_thread {

namespace {

thread_local const sx_basic_block* t_block = nullptr;
thread_local const std::atomic<bool>* t_enabled = nullptr;

} // namespace

scope::scope(const sx_basic_block* block, const std::atomic<bool>* enabled)
    : d_prev_block(t_block), d_prev_enabled(t_enabled)
{
    t_block = block;
    t_enabled = enabled;
}

scope::~scope()
{
    t_block = d_prev_block;
    t_enabled = d_prev_enabled;
}

const sx_basic_block* current_block()
{
    return t_block;
}

bool stop_requested()
{
    // Without a run flag, only an interruption counts.
    if (t_enabled && !t_enabled->load())
        return true;
    return boost::this_thread::interruption_requested();
}

} // namespace sx_graph_thread
