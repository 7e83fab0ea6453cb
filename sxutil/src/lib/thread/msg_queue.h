#pragma once
// sxutil::msg_queue: a thread-safe first-in first-out queue of polymorphic
// values, unbounded or bounded. insert_tail waits while a bounded queue is
// full and delete_head while the queue is empty; both waits are interruption
// points of Boost threads (they end with boost::thread_interrupted).

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstddef>
#include <deque>
#include <pmt.h>

namespace sxutil {

class msg_queue;
// Holders share a queue through boost::shared_ptr.
typedef boost::shared_ptr<msg_queue> msg_queue_sptr;

// A queue holding at most limit values; 0 for no limit.
msg_queue_sptr make_msg_queue(size_t limit = 0);

class msg_queue {
  public:
    explicit msg_queue(size_t limit = 0);

    msg_queue(const msg_queue&) = delete;
    msg_queue& operator=(const msg_queue&) = delete;

    // Appends msg, waiting first while the queue is full.
    void insert_tail(pmt::pmt_handle msg);
    // Takes the value at the head, waiting first while the queue is empty.
    pmt::pmt_handle delete_head();
    // Takes the value at the head, or returns a null handle when empty.
    pmt::pmt_handle delete_head_nowait();
    // Drops every value.
    void flush();

    bool empty_p() const;
    bool full_p() const;
    size_t count() const;
    size_t limit() const { return d_limit; }

  private:
    mutable boost::mutex d_mutex;
    boost::condition_variable d_not_empty;
    boost::condition_variable d_not_full;
    std::deque<pmt::pmt_handle> d_msgs;
    const size_t d_limit;
};

} // namespace sxutil
