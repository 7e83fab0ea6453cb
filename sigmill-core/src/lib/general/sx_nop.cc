/*
 * Drains its inputs and reports the requested output as produced without touching the buffers,
 * while a message handler set up in the constructor counts what is posted.
 */
#include "sx_nop.h"

#include <sx_sptr_magic.h>

sx_nop_sptr sx_make_nop(size_t sizeof_stream_item)
{
    return std::dynamic_pointer_cast<sx_nop>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_nop(sizeof_stream_item)));
}

sx_nop::sx_nop(size_t sizeof_stream_item)
    : sx_block("nop",
               sx_make_io_signature(0, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item)),
               sx_make_io_signature(0, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item))),
      d_nmsgs_recvd(0)
{
    set_msg_handler([this](pmt::pmt_handle msg) { count_received_msgs(msg); });
}

int sx_nop::general_work(int noutput_items, std::vector<int>& ninput_items,
                         std::vector<const void*>&, std::vector<void*>&)
{
    // Each input is consumed by its own available count, since the inputs may hold different
    // amounts.
    for (size_t i = 0; i < ninput_items.size(); i++)
        consume(static_cast<int>(i), ninput_items[i]);
    // The output items keep whatever bytes the buffers already held.
    return noutput_items;
}

void sx_nop::count_received_msgs(pmt::pmt_handle)
{
    d_nmsgs_recvd++;
}
