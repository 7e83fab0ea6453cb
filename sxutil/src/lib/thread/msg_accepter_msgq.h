#pragma once
// sxutil::msg_accepter_msgq: a message accepter that appends every posted
// value to a queue shared with whoever reads it.

#include <msg_accepter.h>
#include <msg_queue.h>

namespace sxutil {

class msg_accepter_msgq : public msg_accepter {
  public:
    explicit msg_accepter_msgq(msg_queue_sptr msgq);
    ~msg_accepter_msgq() override;

    // Appends msg to the queue; returns when the queue's insert_tail does.
    void post(pmt::pmt_handle msg) override;

  private:
    msg_queue_sptr d_msg_queue;
};

} // namespace sxutil
