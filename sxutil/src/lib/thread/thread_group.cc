/*
 * Keeps a list of owned thread objects, plus a completion flag for each thread started here. A
 * started thread sets its flag when its body ends; join_all waits on that flag before it takes the
 * lock that serialises join and interrupt. Locks are taken in the order d_mutex, then the flag's
 * mutex or d_thread_calls, and the flag's mutex is released before d_thread_calls is taken.
 */
#include <thread_group.h>

#include <algorithm>
#include <memory>

namespace sxutil {

thread_group::thread_group() {}

thread_group::~thread_group()
{
    for (boost::thread* t : d_threads) {
        t->detach();
        delete t;
    }
}

boost::thread* thread_group::create_thread(const boost::function0<void>& body)
{
    // The flag is shared with the thread, which may outlive the group.
    auto flag = std::make_shared<finished_flag>();
    std::unique_ptr<boost::thread> t(new boost::thread([body, flag] {
        // The destructor sets the flag even when body throws or is interrupted; otherwise join_all
        // would wait forever.
        struct mark_finished {
            finished_flag& f;
            ~mark_finished()
            {
                boost::lock_guard<boost::mutex> guard(f.mutex);
                f.finished = true;
                f.cond.notify_all();
            }
        } on_exit{*flag};
        body();
    }));
    try {
        {
            // The flag is registered before the thread is listed, so join_all cannot mistake it
            // for one added from outside.
            boost::unique_lock<boost::shared_mutex> guard(d_mutex);
            d_finished[t.get()] = flag;
        }
        add_thread(t.get());
    } catch (...) {
        remove_thread(t.get());
        t->detach(); // the running thread goes on without its object
        throw;
    }
    return t.release();
}

void thread_group::add_thread(boost::thread* t)
{
    if (t == nullptr)
        return;
    boost::unique_lock<boost::shared_mutex> guard(d_mutex);
    if (std::find(d_threads.begin(), d_threads.end(), t) == d_threads.end())
        d_threads.push_back(t);
}

void thread_group::remove_thread(boost::thread* t)
{
    boost::unique_lock<boost::shared_mutex> guard(d_mutex);
    auto it = std::find(d_threads.begin(), d_threads.end(), t);
    if (it != d_threads.end())
        d_threads.erase(it);
    // Erasing the flag keeps a later thread object at the same address from inheriting it; for a
    // thread added from outside this does nothing.
    d_finished.erase(t);
}

void thread_group::join_all()
{
    boost::shared_lock<boost::shared_mutex> guard(d_mutex);
    for (boost::thread* t : d_threads) {
        auto flag = d_finished.find(t);
        if (flag == d_finished.end()) {
            // A thread added from outside: nothing tells when its body
            // ends, and holding the lock through its join could keep the
            // interruption it waits for from reaching it.
            if (t->joinable())
                t->join();
            continue;
        }
        {
            finished_flag& f = *flag->second;
            boost::unique_lock<boost::mutex> wait(f.mutex);
            while (!f.finished)
                f.cond.wait(wait);
        }
        boost::lock_guard<boost::mutex> calls(d_thread_calls);
        if (t->joinable())
            t->join();
    }
}

void thread_group::interrupt_all()
{
    // The shared lock lets this run while join_all waits on a flag, which it does without holding
    // d_thread_calls.
    boost::shared_lock<boost::shared_mutex> guard(d_mutex);
    boost::lock_guard<boost::mutex> calls(d_thread_calls);
    for (boost::thread* t : d_threads)
        t->interrupt();
}

size_t thread_group::size() const
{
    boost::shared_lock<boost::shared_mutex> guard(d_mutex);
    return d_threads.size();
}

} // namespace sxutil
