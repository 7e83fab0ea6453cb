#pragma once
// A first-in first-out queue of messages, optionally bounded. Producers
// block in insert_tail() while the queue is full, consumers in
// delete_head() while it is empty; both waits are interruption points of
// Boost.Thread and end in boost::thread_interrupted when the waiting thread
// is interrupted. Queued messages are linked through their own link field,
// so queueing allocates nothing.

#include <sx_message.h>
#include <sx_msg_handler.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <memory>

class sx_msg_queue;
typedef std::shared_ptr<sx_msg_queue> sx_msg_queue_sptr;

// An empty queue holding at most `limit` messages; 0 for no bound.
sx_msg_queue_sptr sx_make_msg_queue(unsigned int limit = 0);

class sx_msg_queue : public sx_msg_handler {
  public:
    ~sx_msg_queue() override;

    // Same as insert_tail(msg).
    void handle(sx_message_sptr msg) override;

    // Appends msg, waiting for room while the queue is full. Refuses a
    // message that is already in a queue (this one or another) with
    // std::invalid_argument; the queue is then unchanged.
    void insert_tail(sx_message_sptr msg);

    // Removes and returns the oldest message, waiting while the queue is empty.
    sx_message_sptr delete_head();

    // Removes and returns the oldest message, or an empty pointer at once.
    sx_message_sptr delete_head_nowait();

    // Removes and releases every queued message.
    void flush();

    // Snapshots read without the lock.
    unsigned int count() const { return d_count.load(std::memory_order_relaxed); }
    unsigned int limit() const { return d_limit; }
    bool empty_p() const { return count() == 0; }
    bool full_p() const { return d_limit != 0 && count() >= d_limit; }

  private:
    friend sx_msg_queue_sptr sx_make_msg_queue(unsigned int limit);

    explicit sx_msg_queue(unsigned int limit);

    // Unlinks the head; d_mutex must be held and the queue not empty.
    sx_message_sptr unlink_head();

    boost::mutex d_mutex; // guards everything below
    boost::condition_variable d_not_empty;
    boost::condition_variable d_not_full;
    sx_message_sptr d_head;
    sx_message_sptr d_tail;
    // Written under d_mutex; atomic so the lock-free snapshots are well defined.
    std::atomic<unsigned int> d_count;
    const unsigned int d_limit;
};
