#pragma once
// Header and payload assembly shared by the packet framing sinks: a 32-bit
// header whose halves must agree, then whole payload bytes, every bit most
// significant first, delivered as one message.

#include <sx_message.h>
#include <sx_msg_queue.h>

#include <cstdint>
#include <cstring>

namespace sigmill {
namespace detail {

class packet_assembly {
  public:
    enum state_t { SEARCHING = 0, READING_HEADER = 1, READING_PAYLOAD = 2 };

    void begin_header()
    {
        header = 0;
        header_bit_count = 0;
    }
    // True once the 32nd header bit is in.
    bool add_header_bit(unsigned bit)
    {
        header = (header << 1) | (bit & 1);
        return ++header_bit_count == 32;
    }
    bool halves_agree() const { return (header >> 16) == (header & 0xFFFF); }

    void begin_payload(int length)
    {
        packet_length = length;
        packet_byte_count = 0;
        packet_byte = 0;
        packet_byte_bit_count = 0;
    }
    // True once the last payload byte is stored.
    bool add_payload_bit(unsigned bit)
    {
        packet_byte = uint8_t((packet_byte << 1) | (bit & 1));
        if (++packet_byte_bit_count < 8)
            return false;
        packet[packet_byte_count++] = packet_byte;
        packet_byte_bit_count = 0;
        return packet_byte_count == packet_length;
    }

    // Message code 0, param1, param2 0.0 and the payload; waits while a
    // bounded queue is full.
    void deliver(const sx_msg_queue_sptr& queue, double param1) const
    {
        sx_message_sptr msg = sx_make_message(0, param1, 0.0, size_t(packet_byte_count));
        if (packet_byte_count > 0)
            std::memcpy(msg->payload(), packet, size_t(packet_byte_count));
        queue->insert_tail(msg);
    }

    uint32_t header = 0;
    int header_bit_count = 0;
    unsigned char packet[4096];
    uint8_t packet_byte = 0;
    int packet_byte_bit_count = 0;
    int packet_length = 0;
    int packet_byte_count = 0;
};

} // namespace detail
} // namespace sigmill
