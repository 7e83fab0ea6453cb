#pragma once
// sxutil::thread_group: owns a set of Boost threads and starts, interrupts
// and joins them together. The list is read under a shared lock (join_all,
// interrupt_all, size) and changed under the exclusive lock (add_thread,
// remove_thread); a thread of the group must not change the group while
// join_all waits for it.
//
// A boost::thread object must not be joined and interrupted at once (both
// touch its thread record), yet one thread may call interrupt_all while
// another waits in join_all. Calls on the thread objects are therefore
// serialised by a second lock, and join_all first waits, without touching a
// thread object, until a thread of create_thread has run its body, so that
// the join under that lock is short and interrupt_all still returns at once.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <boost/function.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstddef>
#include <list>
#include <map>
#include <memory>

namespace sxutil {

class thread_group {
  public:
    thread_group();
    // Destroys the thread objects without joining; threads still running go
    // on detached. No other thread may use the group meanwhile.
    ~thread_group();

    thread_group(const thread_group&) = delete;
    thread_group& operator=(const thread_group&) = delete;

    // Starts a thread running body and adds it; the group owns it.
    boost::thread* create_thread(const boost::function0<void>& body);
    // Appends t unless it is already in the group; the group takes ownership.
    void add_thread(boost::thread* t);
    // Takes t out of the group if it is there; ownership returns to the
    // caller, the thread is neither joined nor destroyed.
    void remove_thread(boost::thread* t);
    // Joins every thread in the order of adding.
    void join_all();
    // Requests interruption of every thread in the order of adding.
    void interrupt_all();
    size_t size() const;

  private:
    // Set by a thread of create_thread when its body has returned or thrown.
    struct finished_flag {
        boost::mutex mutex;
        boost::condition_variable cond;
        bool finished = false;
    };

    std::list<boost::thread*> d_threads;
    mutable boost::shared_mutex d_mutex;
    // Serialises join and interrupt on the thread objects.
    boost::mutex d_thread_calls;
    // The flags of the threads that create_thread started, by thread object;
    // guarded by d_mutex like the list.
    std::map<boost::thread*, std::shared_ptr<finished_flag>> d_finished;
};

} // namespace sxutil
