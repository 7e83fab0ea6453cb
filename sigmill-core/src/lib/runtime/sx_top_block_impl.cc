#include "sx_top_block_impl.h"

#include <sx_scheduler_sts.h>
#include <sx_scheduler_tpb.h>
#include <sx_top_block.h>

#include <boost/thread/lock_guard.hpp>

#include "fork_generation.h"
#include "graph_thread.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

typedef sx_scheduler_sptr (*scheduler_maker)(sx_flat_flowgraph_sptr ffg, int max_noutput_items);

struct scheduler_table_entry {
    const char* name;
    scheduler_maker maker;
};

// Row 0 is the default.
const scheduler_table_entry scheduler_table[] = {
    {"TPB", &sx_scheduler_tpb::make},
    {"STS", &sx_scheduler_sts::make},
};

// Makes the scheduler that "SX_SCHEDULER" names. The variable is read once
// per process, by the first call from any thread; later calls make the same
// kind whatever the variable holds by then.
sx_scheduler_sptr make_scheduler(sx_flat_flowgraph_sptr ffg, int max_noutput_items)
{
    static scheduler_maker factory = nullptr;
    static std::once_flag chosen;
    std::call_once(chosen, [] {
        const char* value = std::getenv("SX_SCHEDULER");
        if (!value) {
            factory = scheduler_table[0].maker;
            return;
        }
        for (const scheduler_table_entry& row : scheduler_table) {
            if (std::strcmp(value, row.name) == 0) {
                factory = row.maker;
                return;
            }
        }
        std::string line =
            std::string("warning: Invalid SX_SCHEDULER environment variable value \"") + value +
            "\".  Using \"" + scheduler_table[0].name + "\"\n";
        std::cerr << line << std::flush;
        factory = scheduler_table[0].maker;
    });
    return factory(ffg, max_noutput_items);
}

// The top block that runs each block. A block's buffers and state serve one
// graph at a time: its top block holds it from start until wait() returns
// (or the top block goes), and keeps it across restarts while it stays in
// the graph. The owners named here are alive: each lets go of its blocks
// before it is destroyed.
std::mutex s_claims_mutex;
std::map<const sx_basic_block*, const sx_top_block*> s_claims;

// A child that fork() makes finds the claims unlocked: it lets go of the
// blocks of inherited top blocks when it drops them.
void lock_claims_for_fork()
{
    s_claims_mutex.lock();
}
void unlock_claims_after_fork()
{
    s_claims_mutex.unlock();
}
const int s_claims_fork_handlers =
    pthread_atfork(&lock_claims_for_fork, &unlock_claims_after_fork, &unlock_claims_after_fork);

void release_blocks_locked(const sx_top_block* owner)
{
    for (auto it = s_claims.begin(); it != s_claims.end();)
        it = it->second == owner ? s_claims.erase(it) : std::next(it);
}

// Makes the graph's blocks the owner's, and lets go of those it held that
// the graph no longer has. A block that another top block holds is refused
// before anything changes.
void claim_blocks(const sx_top_block* owner, const sx_flat_flowgraph_sptr& ffg, const char* who)
{
    const sx_basic_block_vector_t blocks = ffg->calc_used_blocks();
    std::lock_guard<std::mutex> lock(s_claims_mutex);
    for (const sx_basic_block_sptr& block : blocks) {
        auto it = s_claims.find(block.get());
        if (it != s_claims.end() && it->second != owner) {
            std::ostringstream msg;
            msg << who << ": block " << block << " already in use by top block "
                << it->second->name() << "(" << it->second->unique_id() << ")";
            throw std::runtime_error(msg.str());
        }
    }
    release_blocks_locked(owner);
    for (const sx_basic_block_sptr& block : blocks)
        s_claims[block.get()] = owner;
}

void release_blocks(const sx_top_block* owner)
{
    std::lock_guard<std::mutex> lock(s_claims_mutex);
    release_blocks_locked(owner);
}

// Whether `owner` holds the block that the calling thread runs. While a
// scheduler thread of a top block runs, that top block holds its blocks:
// they are claimed before the scheduler is made and let go only after its
// threads have been joined.
bool runs_for(const sx_top_block* owner)
{
    const sx_basic_block* block = sx_graph_thread::current_block();
    if (!block)
        return false;
    std::lock_guard<std::mutex> lock(s_claims_mutex);
    auto it = s_claims.find(block);
    return it != s_claims.end() && it->second == owner;
}

} // namespace

sx_top_block_impl::sx_top_block_impl(sx_top_block* owner)
    : d_owner(owner), d_running(0), d_lock_count(0), d_max_noutput_items(100000),
      d_generation(sx_fork_generation::current()), d_restarting(false)
{
    static_cast<void>(s_claims_fork_handlers);
}

sx_top_block_impl::~sx_top_block_impl()
{
    release_blocks(d_owner);
    d_owner = nullptr;
}

void sx_top_block_impl::start(int max_noutput_items)
{
    boost::lock_guard<boost::mutex> guard(d_mutex);

    // A cap below 1 would leave every block without room to work; it is
    // refused before it is stored, so that a restart never uses one.
    if (max_noutput_items < 1)
        throw std::invalid_argument("top_block::start: max_noutput_items must be at least 1");
    d_max_noutput_items = max_noutput_items;

    {
        boost::lock_guard<boost::mutex> state(d_state_mutex);
        if (d_running)
            throw std::runtime_error("top_block::start: top block already running or wait() not "
                                     "called after previous stop()");
    }
    if (d_lock_count > 0)
        throw std::runtime_error("top_block::start: can't start with flow graph locked");

    sx_flat_flowgraph_sptr ffg = d_owner->flatten();
    sx_flat_flowgraph_sptr old_ffg;
    {
        boost::lock_guard<boost::mutex> state(d_state_mutex);
        old_ffg = d_ffg;
        d_ffg = ffg;
    }
    old_ffg.reset();

    ffg->validate();
    claim_blocks(d_owner, ffg, "top_block::start");
    sx_scheduler_sptr scheduler;
    try {
        ffg->setup_connections();
        scheduler = make_scheduler(ffg, max_noutput_items);
    } catch (...) {
        release_blocks(d_owner);
        throw;
    }
    sx_scheduler_sptr old_scheduler;
    {
        boost::lock_guard<boost::mutex> state(d_state_mutex);
        old_scheduler = d_scheduler;
        d_scheduler = scheduler;
        d_running = 1;
        d_generation = sx_fork_generation::current();
    }
}

void sx_top_block_impl::stop()
{
    if (started_in_other_process())
        return;
    sx_scheduler_sptr scheduler;
    {
        boost::lock_guard<boost::mutex> state(d_state_mutex);
        scheduler = d_scheduler;
    }
    if (scheduler)
        scheduler->stop();
}

void sx_top_block_impl::wait()
{
    if (started_in_other_process())
        return;
    refuse_own_thread("top_block::wait");
    boost::unique_lock<boost::mutex> state(d_state_mutex);
    for (;;) {
        while (d_restarting)
            d_state_cond.wait(state);
        // The copy keeps the scheduler alive while it is joined, even if a
        // restart replaces it meanwhile.
        sx_scheduler_sptr scheduler = d_scheduler;
        if (!scheduler)
            break;
        state.unlock();
        scheduler->wait();
        state.lock();
        // A restart that stopped this scheduler hands the wait on to the
        // scheduler it makes.
        if (!d_restarting && d_scheduler == scheduler)
            break;
    }
    d_running = 0;
    release_blocks(d_owner);
}

void sx_top_block_impl::lock()
{
    refuse_own_thread("top_block::lock");
    boost::lock_guard<boost::mutex> guard(d_mutex);
    d_lock_count++;
}

void sx_top_block_impl::unlock()
{
    refuse_own_thread("top_block::unlock");
    boost::lock_guard<boost::mutex> guard(d_mutex);
    if (d_lock_count <= 0) {
        d_lock_count = 0;
        throw std::runtime_error("unpaired unlock() call");
    }
    d_lock_count--;
    if (d_lock_count > 0)
        return;
    bool running;
    {
        boost::lock_guard<boost::mutex> state(d_state_mutex);
        running = d_running != 0;
    }
    if (running && !started_in_other_process())
        restart();
}

// Stops and joins the running scheduler, builds the graph again from the
// hierarchy, merges it with the old one (blocks that stay keep their
// details, buffers and unread items) and starts a new scheduler on it.
void sx_top_block_impl::restart()
{
    {
        boost::lock_guard<boost::mutex> state(d_state_mutex);
        d_restarting = true;
    }
    try {
        sx_scheduler_sptr old_scheduler;
        {
            boost::lock_guard<boost::mutex> state(d_state_mutex);
            old_scheduler = d_scheduler;
        }
        if (old_scheduler) {
            old_scheduler->stop();
            old_scheduler->wait();
        }
        {
            boost::lock_guard<boost::mutex> state(d_state_mutex);
            d_running = 0;
        }

        sx_flat_flowgraph_sptr ffg = d_owner->flatten();
        ffg->validate();
        claim_blocks(d_owner, ffg, "top_block::unlock");
        sx_flat_flowgraph_sptr old_ffg;
        {
            boost::lock_guard<boost::mutex> state(d_state_mutex);
            old_ffg = d_ffg;
        }
        if (old_ffg)
            ffg->merge_connections(old_ffg);
        else
            ffg->setup_connections();
        {
            boost::lock_guard<boost::mutex> state(d_state_mutex);
            d_ffg = ffg;
        }
        old_ffg.reset();

        sx_scheduler_sptr scheduler = make_scheduler(ffg, d_max_noutput_items);
        {
            boost::lock_guard<boost::mutex> state(d_state_mutex);
            old_scheduler = d_scheduler;
            d_scheduler = scheduler;
            d_running = 1;
            d_generation = sx_fork_generation::current();
            d_restarting = false;
        }
        d_state_cond.notify_all();
    } catch (...) {
        {
            boost::lock_guard<boost::mutex> state(d_state_mutex);
            d_restarting = false;
        }
        d_state_cond.notify_all();
        throw;
    }
}

void sx_top_block_impl::dump()
{
    sx_flat_flowgraph_sptr ffg;
    {
        boost::lock_guard<boost::mutex> state(d_state_mutex);
        ffg = d_ffg;
    }
    if (ffg)
        ffg->dump();
}

int sx_top_block_impl::max_noutput_items()
{
    return d_max_noutput_items;
}

void sx_top_block_impl::set_max_noutput_items(int nmax)
{
    if (nmax < 1)
        throw std::invalid_argument("top_block::set_max_noutput_items: value must be at least 1");
    d_max_noutput_items = nmax;
}

bool sx_top_block_impl::started_in_other_process() const
{
    return d_generation != sx_fork_generation::current();
}

void sx_top_block_impl::abandon()
{
    release_blocks(d_owner);
    d_owner = nullptr;
}

bool sx_top_block_impl::called_from_own_thread() const
{
    return runs_for(d_owner);
}

void sx_top_block_impl::refuse_own_thread(const char* call) const
{
    if (called_from_own_thread())
        throw std::runtime_error(std::string(call) +
                                 ": called from one of the graph's own threads");
}
