/*
 * Passes values between threads in first-in, first-out order, with one mutex guarding the deque.
 * Writers wait on d_not_full while a limited queue is full, and readers wait on d_not_empty while
 * it is empty. A limit of 0 means no bound, so insertion then never waits for space.
 */
#include <msg_queue.h>

#include <utility>

namespace sxutil {

msg_queue_sptr make_msg_queue(size_t limit)
{
    return msg_queue_sptr(new msg_queue(limit));
}

msg_queue::msg_queue(size_t limit) : d_limit(limit) {}

void msg_queue::insert_tail(pmt::pmt_handle msg)
{
    boost::unique_lock<boost::mutex> lock(d_mutex);
    // Tested again after each wakeup, which may be spurious or come after another writer took the
    // slot.
    while (d_limit != 0 && d_msgs.size() >= d_limit)
        d_not_full.wait(lock);
    d_msgs.push_back(std::move(msg));
    d_not_empty.notify_one();
}

pmt::pmt_handle msg_queue::delete_head()
{
    boost::unique_lock<boost::mutex> lock(d_mutex);
    while (d_msgs.empty())
        d_not_empty.wait(lock);
    pmt::pmt_handle m = std::move(d_msgs.front());
    d_msgs.pop_front();
    if (d_limit != 0)
        d_not_full.notify_one();
    return m;
}

pmt::pmt_handle msg_queue::delete_head_nowait()
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    // An empty queue gives a null handle at once instead of waiting.
    if (d_msgs.empty())
        return pmt::pmt_handle();
    pmt::pmt_handle m = std::move(d_msgs.front());
    d_msgs.pop_front();
    if (d_limit != 0)
        d_not_full.notify_one();
    return m;
}

void msg_queue::flush()
{
    std::deque<pmt::pmt_handle> dropped;
    {
        boost::lock_guard<boost::mutex> lock(d_mutex);
        dropped.swap(d_msgs);
        // Emptying can free several slots, so all waiting writers are woken.
        if (d_limit != 0)
            d_not_full.notify_all();
    }
    // The values are released outside the lock.
}

bool msg_queue::empty_p() const
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    return d_msgs.empty();
}

bool msg_queue::full_p() const
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    return d_limit != 0 && d_msgs.size() >= d_limit;
}

// The count may be out of date once the lock is released.
size_t msg_queue::count() const
{
    boost::lock_guard<boost::mutex> lock(d_mutex);
    return d_msgs.size();
}

} // namespace sxutil
