/*
 * Forwards each posted value to a shared queue, so a post waits while a limited queue is full.
 */
#include <msg_accepter_msgq.h>

#include <utility>

namespace sxutil {

msg_accepter_msgq::msg_accepter_msgq(msg_queue_sptr msgq) : d_msg_queue(std::move(msgq)) {}

msg_accepter_msgq::~msg_accepter_msgq() {}

void msg_accepter_msgq::post(pmt::pmt_handle msg)
{
    d_msg_queue->insert_tail(std::move(msg));
}

} // namespace sxutil
