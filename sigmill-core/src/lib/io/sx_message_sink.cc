/*
 * Packs the items of one work call into one message, copying them so that the message does not
 * depend on the input buffer once the call returns.
 */
#include "sx_message_sink.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_message_sink_sptr sx_make_message_sink(unsigned int itemsize, sx_msg_queue_sptr msgq,
                                          bool dont_block)
{
    return std::dynamic_pointer_cast<sx_message_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_message_sink(itemsize, std::move(msgq), dont_block)));
}

sx_message_sink::sx_message_sink(unsigned int itemsize, sx_msg_queue_sptr msgq, bool dont_block)
    : sx_sync_block("message_sink", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                    sx_make_io_signature(0, 0, 0)),
      d_itemsize(itemsize), d_msgq(std::move(msgq)), d_dont_block(dont_block)
{
}

int sx_message_sink::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>&)
{
    // With d_dont_block false a full queue is not tested here; the wait then happens in handle()
    // below.
    if (d_dont_block && d_msgq->full_p())
        return noutput_items; // consumed and dropped
    // The count is widened before the multiplication, so the product is formed in size_t.
    const size_t bytes = size_t(noutput_items) * d_itemsize;
    sx_message_sptr msg = sx_make_message(0, d_itemsize, noutput_items, bytes);
    if (bytes > 0)
        std::memcpy(msg->payload(), input_items[0], bytes);
    d_msgq->handle(msg);
    return noutput_items;
}
