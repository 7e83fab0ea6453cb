#include "sx_msg_queue.h"

#include <stdexcept>

sx_msg_queue_sptr sx_make_msg_queue(unsigned int limit)
{
    return sx_msg_queue_sptr(new sx_msg_queue(limit));
}

sx_msg_queue::sx_msg_queue(unsigned int limit) : d_count(0), d_limit(limit) {}

sx_msg_queue::~sx_msg_queue()
{
    flush();
}

void sx_msg_queue::handle(sx_message_sptr msg)
{
    insert_tail(msg);
}

void sx_msg_queue::insert_tail(sx_message_sptr msg)
{
    if (!msg)
        throw std::invalid_argument("sx_msg_queue::insert_tail");

    // Claim the message before anything else: whoever wins the claim owns its
    // link field until the message is handed out again.
    bool expected = false;
    if (!msg->d_in_queue.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        throw std::invalid_argument("sx_msg_queue::insert_tail: msg already in queue");

    try {
        boost::unique_lock<boost::mutex> lock(d_mutex);
        while (d_limit != 0 && d_count.load(std::memory_order_relaxed) >= d_limit)
            d_not_full.wait(lock);

        msg->d_next.reset();
        if (!d_tail) {
            d_head = msg;
            d_tail = msg;
        } else {
            d_tail->d_next = msg;
            d_tail = msg;
        }
        d_count.fetch_add(1, std::memory_order_relaxed);
        d_not_empty.notify_one();
    } catch (...) {
        // Interrupted or failed wait: the message was never linked.
        msg->d_in_queue.store(false, std::memory_order_release);
        throw;
    }
}

sx_message_sptr sx_msg_queue::unlink_head()
{
    sx_message_sptr m = d_head;
    d_head = m->d_next;
    if (!d_head)
        d_tail.reset();
    d_count.fetch_sub(1, std::memory_order_relaxed);
    m->d_next.reset();
    m->d_in_queue.store(false, std::memory_order_release);
    d_not_full.notify_one();
    return m;
}

sx_message_sptr sx_msg_queue::delete_head()
{
    boost::unique_lock<boost::mutex> lock(d_mutex);
    while (!d_head)
        d_not_empty.wait(lock);
    return unlink_head();
}

sx_message_sptr sx_msg_queue::delete_head_nowait()
{
    boost::unique_lock<boost::mutex> lock(d_mutex);
    if (!d_head)
        return sx_message_sptr();
    return unlink_head();
}

void sx_msg_queue::flush()
{
    // One removal per lock, so waiting inserters are woken as room appears.
    while (delete_head_nowait()) {
    }
}
