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
    std::unique_ptr<boost::thread> t(new boost::thread(body));
    try {
        add_thread(t.get());
    } catch (...) {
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
}

void thread_group::join_all()
{
    boost::shared_lock<boost::shared_mutex> guard(d_mutex);
    for (boost::thread* t : d_threads)
        if (t->joinable())
            t->join();
}

void thread_group::interrupt_all()
{
    boost::shared_lock<boost::shared_mutex> guard(d_mutex);
    for (boost::thread* t : d_threads)
        t->interrupt();
}

size_t thread_group::size() const
{
    boost::shared_lock<boost::shared_mutex> guard(d_mutex);
    return d_threads.size();
}

} // namespace sxutil
