#pragma once
// The state and the work of a top block.

#include <sx_flat_flowgraph.h>
#include <sx_scheduler.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>

class sx_top_block;

// Everything a top block holds: the latest flat graph and scheduler, the
// running flag, the lock count and the call cap.
//
// Locking: d_mutex serialises start, lock and unlock (unlock holds it
// through a restart). stop, wait, dump and the call-cap accessors never take
// it; they meet start and restart at d_state_mutex, held only to read or
// replace the graph and scheduler pointers and the running flag, never
// while a scheduler is joined or made.
class sx_top_block_impl {
  public:
    explicit sx_top_block_impl(sx_top_block* owner);
    ~sx_top_block_impl();
    sx_top_block_impl(const sx_top_block_impl&) = delete;
    sx_top_block_impl& operator=(const sx_top_block_impl&) = delete;

    void start(int max_noutput_items);
    void stop();
    // Returns when the graph has ended: also across a restart that another
    // thread runs meanwhile, which hands the wait on to the new scheduler.
    void wait();
    void lock();
    void unlock();
    void dump();
    int max_noutput_items();
    void set_max_noutput_items(int nmax);

    // Whether the latest start or restart ran in another process, this one
    // being a child that fork() made from it: the graph's threads, if any
    // still run, are the parent's. stop() and wait() then do nothing, and
    // the last unlock() restarts nothing.
    bool started_in_other_process() const;
    // For the destructor of a top block whose graph another process started:
    // lets go of its blocks, leaving the graph, the scheduler and the locks
    // as the fork found them (the caller does not delete the object).
    void abandon();

    // Whether the calling thread is one of the scheduler threads that run
    // this top block's graph.
    bool called_from_own_thread() const;
    // Raises std::runtime_error "CALL: called from one of the graph's own
    // threads" on such a thread: a call that waits for the graph's threads
    // (wait, run, the restart of unlock) would wait there for itself, and
    // lock is refused with unlock, as the two belong together.
    void refuse_own_thread(const char* call) const;

  private:
    // Called by unlock with d_mutex held.
    void restart();

    sx_top_block* d_owner;
    sx_flat_flowgraph_sptr d_ffg;
    sx_scheduler_sptr d_scheduler;
    boost::mutex d_mutex;
    int32_t d_running; // 0 or 1; under d_state_mutex
    int32_t d_lock_count;
    std::atomic<int32_t> d_max_noutput_items;
    // sx_fork_generation::current() of the process of the latest start or
    // restart (of the construction before the first).
    std::atomic<unsigned long> d_generation;

    boost::mutex d_state_mutex;
    // Signalled when a restart has put its scheduler in place (or failed).
    boost::condition_variable d_state_cond;
    bool d_restarting;
};
