/*
 * Rebuilds packets from a bit stream with a three-state machine that takes one input byte per
 * step. A flag starts a header, an accepted header sets up the payload, and a finished payload is
 * delivered before the search resumes. The state, the whitener offset and the partial packet are
 * members, so a packet may span several work() calls.
 */
#include "sx_framer_sink_1.h"

#include <sx_sptr_magic.h>

using sigmill::detail::packet_assembly;

sx_framer_sink_1_sptr sx_make_framer_sink_1(sx_msg_queue_sptr target_queue)
{
    return std::dynamic_pointer_cast<sx_framer_sink_1>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_framer_sink_1(target_queue)));
}

sx_framer_sink_1::sx_framer_sink_1(sx_msg_queue_sptr target_queue)
    : sx_sync_block("framer_sink_1", sx_make_io_signature(1, 1, sizeof(unsigned char)),
                    sx_make_io_signature(0, 0, 0)),
      d_target_queue(target_queue), d_state(packet_assembly::SEARCHING), d_whitener_offset(0)
{
}

sx_framer_sink_1::~sx_framer_sink_1() = default;

int sx_framer_sink_1::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>&)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        const unsigned char b = in[i];
        switch (d_state) {
        case packet_assembly::SEARCHING:
            // This switch tests the flag only while searching, so a flag inside a header or
            // payload does not start a new packet.
            if (!(b & 0x2))
                break;
            // The flagged byte's own bit is the first header bit.
            d_packet.begin_header();
            d_state = packet_assembly::READING_HEADER;
            // fall through
        case packet_assembly::READING_HEADER:
            if (!d_packet.add_header_bit(b))
                break;
            // When the halves differ nothing is delivered, and the search goes on with the next
            // byte.
            if (!d_packet.halves_agree()) {
                d_state = packet_assembly::SEARCHING;
                break;
            }
            // A header of 0x30053005 gives length 5 here and offset 3 below.
            d_packet.begin_payload(int((d_packet.header >> 16) & 0x0FFF));
            d_whitener_offset = int(d_packet.header >> 28);
            d_state = packet_assembly::READING_PAYLOAD;
            // An empty packet is delivered at once; otherwise the next input byte would be taken
            // as payload.
            if (d_packet.packet_length == 0) {
                d_packet.deliver(d_target_queue, double(d_whitener_offset));
                d_state = packet_assembly::SEARCHING;
            }
            break;
        case packet_assembly::READING_PAYLOAD:
            if (d_packet.add_payload_bit(b)) {
                d_packet.deliver(d_target_queue, double(d_whitener_offset));
                d_state = packet_assembly::SEARCHING;
            }
            break;
        }
    }
    return noutput_items;
}
