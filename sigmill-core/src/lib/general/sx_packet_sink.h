#pragma once
// Packet sink for soft bits that finds each packet by its sync word.

#include <packet_assembly.h>
#include <sx_msg_queue.h>
#include <sx_sync_block.h>

#include <cstdint>
#include <vector>

class sx_packet_sink;
typedef std::shared_ptr<sx_packet_sink> sx_packet_sink_sptr;

sx_packet_sink_sptr sx_make_packet_sink(const std::vector<unsigned char>& sync_vector,
                                        sx_msg_queue_sptr target_queue, int threshold);

// Slices floats (above 0.0 is a 1) and searches the last 64 bits for the
// sync word of the first 8 bytes of sync_vector (byte 0 first, most
// significant bit first), allowing threshold differing bits (-1: 12). The
// 32-bit header that follows (a payload length of at most 4096 in both
// halves) and its payload become one message on target_queue: code 0,
// param1 and param2 0.0, the payload. A sync vector of fewer than 8 bytes is
// refused with std::invalid_argument.
class sx_packet_sink : public sx_sync_block {
  public:
    ~sx_packet_sink() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_packet_sink_sptr sx_make_packet_sink(const std::vector<unsigned char>& sync_vector,
                                                   sx_msg_queue_sptr target_queue, int threshold);
    sx_packet_sink(const std::vector<unsigned char>& sync_vector, sx_msg_queue_sptr target_queue,
                   int threshold);

    sx_msg_queue_sptr d_target_queue;
    uint64_t d_sync_word;
    int d_threshold;
    int d_state;
    uint64_t d_shift_register;
    sigmill::detail::packet_assembly d_packet;
};
