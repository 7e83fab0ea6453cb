#pragma once
// The receiving side of posted values for every block of the system.

#include <msg_accepter.h>
#include <pmt.h>

// Accepts values posted to a block. A stream block queues each value for its
// scheduler thread, which hands it to the block's message handler; a
// hierarchical block drops it.
class sx_msg_accepter : public sxutil::msg_accepter {
  public:
    sx_msg_accepter();
    ~sx_msg_accepter() override;

    void post(pmt::pmt_handle msg) override;
};
