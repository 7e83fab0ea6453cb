/*
 * Records the fork generation at construction and compares it before touching the thread group, so
 * a forked child neither interrupts, joins nor destroys threads it does not have.
 */
#include "scheduler_threads.h"

#include "fork_generation.h"

#include <boost/thread/lock_guard.hpp>

sx_scheduler_threads::sx_scheduler_threads() : d_generation(sx_fork_generation::current()) {}

void sx_scheduler_threads::stop()
{
    if (made_here())
        d_group.interrupt_all();
}

void sx_scheduler_threads::wait()
{
    if (!made_here())
        return;
    // Only joins take this mutex; stop() does not, so it can interrupt the threads while another
    // caller waits here.
    boost::lock_guard<boost::mutex> guard(d_join_mutex);
    d_group.join_all();
}

void sx_scheduler_threads::release(std::unique_ptr<sx_scheduler_threads>& threads)
{
    if (!threads)
        return;
    if (!threads->made_here()) {
        // Destroying the copies would touch records and locks of threads
        // that this process does not have.
        static_cast<void>(threads.release());
        return;
    }
    threads->stop();
    threads.reset();
}

bool sx_scheduler_threads::made_here() const
{
    return d_generation == sx_fork_generation::current();
}
