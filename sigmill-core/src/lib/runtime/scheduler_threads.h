#pragma once
// The threads of one scheduler, and what a process forked from the one that
// made them may do with them.

#include <thread_group.h>

#include <boost/thread/mutex.hpp>

#include <memory>

// The scheduler's thread group. The threads run only in the process that
// made them: in a child that fork() makes, the group's records and locks are
// copies as the fork found them, so there stop() and wait() do nothing and
// release() leaves the records allocated instead of destroying them.
class sx_scheduler_threads {
  public:
    sx_scheduler_threads();

    sxutil::thread_group& group() { return d_group; }

    // Interrupts every thread.
    void stop();
    // Joins every thread; joins from several application threads are
    // serialised.
    void wait();

    // Ends the scheduler's hold on its threads: stops them (without waiting)
    // in the process that made them, leaves them allocated in a forked child.
    static void release(std::unique_ptr<sx_scheduler_threads>& threads);

  private:
    bool made_here() const;

    sxutil::thread_group d_group;
    boost::mutex d_join_mutex;
    // sx_fork_generation::current() of the process that made the threads.
    const unsigned long d_generation;
};
