#pragma once
// Block that swallows its input and counts posted messages.

#include <sx_block.h>

#include <pmt.h>

#include <atomic>
#include <cstddef>

class sx_nop;
typedef std::shared_ptr<sx_nop> sx_nop_sptr;

// A nop on any number of streams of `sizeof_stream_item`-byte items.
sx_nop_sptr sx_make_nop(size_t sizeof_stream_item);

// Consumes everything on any number of inputs and claims output on any
// number of outputs without writing it; counts the values posted to it.
class sx_nop : public sx_block {
public:
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

    // The message handler: counts one received value.
    void count_received_msgs(pmt::pmt_handle msg);
    int received_msg_count() const { return d_nmsgs_recvd.load(); }

private:
    friend sx_nop_sptr sx_make_nop(size_t sizeof_stream_item);
    explicit sx_nop(size_t sizeof_stream_item);

    // Written on the block's thread, read by the application.
    std::atomic<int> d_nmsgs_recvd;
};
