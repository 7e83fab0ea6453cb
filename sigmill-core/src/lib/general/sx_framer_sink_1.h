#pragma once
// Packet sink for flagged bit streams.

#include <packet_assembly.h>
#include <sx_msg_queue.h>
#include <sx_sync_block.h>

class sx_framer_sink_1;
typedef std::shared_ptr<sx_framer_sink_1> sx_framer_sink_1_sptr;

sx_framer_sink_1_sptr sx_make_framer_sink_1(sx_msg_queue_sptr target_queue);

// Reads bytes carrying one bit in bit 0 and a start flag in bit 1 (set by an
// access-code correlator on the first header bit). A 32-bit header (whitener
// offset in bits 31..28, payload length in 27..16, a copy of both in the
// low half) and its payload become one message on target_queue: code 0,
// param1 the whitener offset, param2 0.0, the payload bytes. A full bounded
// queue stalls the block; no packet is dropped.
class sx_framer_sink_1 : public sx_sync_block {
  public:
    ~sx_framer_sink_1() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_framer_sink_1_sptr sx_make_framer_sink_1(sx_msg_queue_sptr target_queue);
    explicit sx_framer_sink_1(sx_msg_queue_sptr target_queue);

    sx_msg_queue_sptr d_target_queue;
    int d_state;
    int d_whitener_offset;
    sigmill::detail::packet_assembly d_packet;
};
