/*
 * Turns soft bits into packets with a three-state machine that takes one bit per input float:
 * search for the sync word, read the header, read the payload. The state, shift register and
 * partly built packet are members, so a packet may span several calls of work. A bad header or a
 * finished packet leads back to the search.
 */
#include "sx_packet_sink.h"

#include <access_code_match.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

using sigmill::detail::packet_assembly;

namespace {
uint64_t sync_word_of(const std::vector<unsigned char>& v)
{
    // Runs from the constructor's initializer list, so a short vector stops construction before a
    // block exists.
    if (v.size() < 8)
        throw std::invalid_argument("sx_packet_sink: sync_vector must hold at least 8 bytes");
    uint64_t w = 0;
    for (int i = 0; i < 8; i++)
        w = (w << 8) | v[size_t(i)];
    return w;
}
} // namespace

sx_packet_sink_sptr sx_make_packet_sink(const std::vector<unsigned char>& sync_vector,
                                        sx_msg_queue_sptr target_queue, int threshold)
{
    return std::dynamic_pointer_cast<sx_packet_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_packet_sink(sync_vector, target_queue, threshold)));
}

sx_packet_sink::sx_packet_sink(const std::vector<unsigned char>& sync_vector,
                               sx_msg_queue_sptr target_queue, int threshold)
    : sx_sync_block("packet_sink", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(0, 0, 0)),
      d_target_queue(target_queue), d_sync_word(sync_word_of(sync_vector)),
      d_threshold(threshold == -1 ? 12 : threshold), d_state(packet_assembly::SEARCHING),
      d_shift_register(0)
{
}

sx_packet_sink::~sx_packet_sink() = default;

int sx_packet_sink::work(int noutput_items, std::vector<const void*>& input_items,
                         std::vector<void*>&)
{
    const float* in = static_cast<const float*>(input_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        const unsigned b = in[i] > 0.0f ? 1 : 0; // 0.0, negatives and NaN are 0
        switch (d_state) {
        case packet_assembly::SEARCHING:
            // Until 64 bits have arrived since the last reset, the upper bits are zeros and are
            // compared like received ones.
            d_shift_register = (d_shift_register << 1) | b;
            if (sigmill::detail::access_code_matches(d_shift_register, d_sync_word, ~uint64_t(0),
                                                     d_threshold)) {
                d_packet.begin_header();
                d_state = packet_assembly::READING_HEADER;
            }
            break;
        case packet_assembly::READING_HEADER:
            if (!d_packet.add_header_bit(b))
                break;
            // The upper half is the length once both halves agree: 0x00050005 announces 5 bytes. A
            // length of 4096 still passes, 4097 does not.
            if (!d_packet.halves_agree() || (d_packet.header >> 16) > 4096) {
                d_state = packet_assembly::SEARCHING;
                d_shift_register = 0;
                break;
            }
            d_packet.begin_payload(int(d_packet.header >> 16));
            d_state = packet_assembly::READING_PAYLOAD;
            // An empty packet is delivered at once; waiting in READING_PAYLOAD would swallow the
            // next bit, which already belongs to the search.
            if (d_packet.packet_length == 0) {
                d_packet.deliver(d_target_queue, 0.0);
                d_shift_register = 0;
                d_state = packet_assembly::SEARCHING;
            }
            break;
        case packet_assembly::READING_PAYLOAD:
            if (d_packet.add_payload_bit(b)) {
                d_packet.deliver(d_target_queue, 0.0);
                // The register has not moved since the match and still holds the sync word, so it
                // is cleared to keep old bits out of the next search.
                d_shift_register = 0;
                d_state = packet_assembly::SEARCHING;
            }
            break;
        }
    }
    return noutput_items;
}
