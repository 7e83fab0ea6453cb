#include "sx_message_source.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

sx_message_source_sptr sx_make_message_source(unsigned int itemsize, int msgq_limit)
{
    return sx_make_message_source(itemsize, sx_make_msg_queue(unsigned(msgq_limit)));
}

sx_message_source_sptr sx_make_message_source(unsigned int itemsize, sx_msg_queue_sptr msgq)
{
    return std::dynamic_pointer_cast<sx_message_source>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_message_source(itemsize, std::move(msgq))));
}

sx_message_source::sx_message_source(unsigned int itemsize, sx_msg_queue_sptr msgq)
    : sx_sync_block("message_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, static_cast<int>(itemsize))),
      d_itemsize(itemsize), d_msgq(std::move(msgq)), d_msg_offset(0), d_eof(false)
{
}

int sx_message_source::work(int noutput_items, std::vector<const void*>&,
                            std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return 0;
    char* out = static_cast<char*>(output_items[0]);
    int nn = 0;
    while (nn < noutput_items) {
        if (d_msg) {
            // Refused again on every call while it stays current: emitting
            // its whole items would leave a part item that never completes.
            // Items already copied in this call are returned first.
            if (d_msg->length() % d_itemsize != 0) {
                if (nn > 0)
                    return nn;
                throw std::runtime_error("msg length is not a multiple of d_itemsize");
            }
            const unsigned left = unsigned(d_msg->length()) - d_msg_offset;
            const int n = std::min(noutput_items - nn, int(left / d_itemsize));
            if (n > 0)
                std::memcpy(out, d_msg->payload() + d_msg_offset, size_t(n) * d_itemsize);
            out += size_t(n) * d_itemsize;
            nn += n;
            d_msg_offset += unsigned(n) * d_itemsize;
            if (d_msg_offset == d_msg->length()) {
                if (d_msg->code() == 1)
                    d_eof = true;
                d_msg.reset();
            }
            continue;
        }
        if (d_msgq->empty_p() && nn > 0)
            return nn; // never wait once something was produced
        // Items copied before the end are returned; the next call finishes.
        if (d_eof)
            return nn > 0 ? nn : SX_WORK_FINISHED;
        d_msg = d_msgq->delete_head();
        d_msg_offset = 0;
    }
    return nn;
}
