/*
 * Decides received OFDM carriers against a table of points and gathers the resulting bits into
 * packets for a message queue. A state machine in work drives it, one symbol per call: a flag
 * resets the frame state, later symbols pass through demapper, and the bytes fill first a
 * four-byte header and then d_packet. Phase, frequency, carrier taps and unfinished bytes live in
 * members, so they carry over from symbol to symbol until the next flag. Replacement tables reach
 * work through d_new_tables, which it reads before touching a symbol.
 */
#include "digital_ofdm_frame_sink.h"

#include <sx_io_signature.h>
#include <sx_message.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Expects a hex digit: whatever is neither 0-9 nor a-f is computed as an upper-case letter, so 'E'
// gives 14.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

} // namespace

digital_ofdm_frame_sink_sptr digital_make_ofdm_frame_sink(
    const std::vector<sx_complex>& sym_position, const std::vector<unsigned char>& sym_value_out,
    sx_msg_queue_sptr target_queue, unsigned occupied_carriers, float phase_gain, float freq_gain)
{
    return std::dynamic_pointer_cast<digital_ofdm_frame_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new digital_ofdm_frame_sink(
            sym_position, sym_value_out, target_queue, occupied_carriers, phase_gain, freq_gain)));
}

digital_ofdm_frame_sink::digital_ofdm_frame_sink(const std::vector<sx_complex>& sym_position,
                                                 const std::vector<unsigned char>& sym_value_out,
                                                 sx_msg_queue_sptr target_queue,
                                                 unsigned occupied_carriers, float phase_gain,
                                                 float freq_gain)
    : sx_sync_block(
          "ofdm_frame_sink",
          sx_make_io_signature2(2, 2, int(sizeof(sx_complex) * occupied_carriers), sizeof(char)),
          sx_make_io_signature(1, 1, int(sizeof(sx_complex) * occupied_carriers))),
      d_target_queue(target_queue), d_state(STATE_SYNC_SEARCH), d_header(0), d_headerbytelen_cnt(0),
      d_occupied_carriers(occupied_carriers), d_byte_offset(0), d_partial_byte(0), d_packetlen(0),
      d_packet_whitener_offset(0), d_packetlen_cnt(0), d_derotated_output(nullptr), d_resid(0),
      d_nresid(0), d_phase(0), d_freq(0), d_phase_gain(phase_gain), d_freq_gain(freq_gain),
      d_eq_gain(0.05f)
{
    // Only multiples of 4 give the mapper's carriers inside the occupied block.
    if (occupied_carriers % 4 != 0)
        throw std::invalid_argument(
            "digital_ofdm_frame_sink: occupied_carriers must be a multiple of 4");
    if (!make_tables(sym_position, sym_value_out, d_tables))
        throw std::invalid_argument("digital_ofdm_frame_sink: points and values must be "
                                    "non-empty tables of equal size, at most 256");

    // Each hex digit covers four carriers, highest bit first. FE7F is 1111 1110 0111 1111, so the
    // two middle carriers stay unused. Below 16 carriers diff is negative, nothing is added, and
    // the loop further down reads only the leading digits.
    std::string carriers = "FE7F";
    int diff = int(d_occupied_carriers) - 4 * int(carriers.length());
    int diff_left = 0;
    while (diff > 7) {
        carriers.insert(0, "f");
        carriers.insert(carriers.length(), "f");
        diff -= 8;
    }
    // With a multiple of 4, diff can only be 4 here. For 20 carriers diff_left and diff_right are
    // both 2, giving '3' in front and 'c' behind: 3FE7Fc, whose outer bits are clear.
    if (diff > 0) {
        const char abc[] = "0123456789abcdef";
        diff_left = int(ceilf(float(diff) * 0.5f));
        const int diff_right = diff - diff_left;
        carriers.insert(0, 1, abc[(1 << diff_left) - 1]);
        carriers.insert(carriers.length(), 1, abc[15 ^ ((1 << diff_right) - 1)]);
    }
    // Subtracting diff_left cancels the clear bits of the added first digit. For 20 carriers '3'
    // yields positions 0 and 1, and 'c' yields 18 and 19. The bound makes 7 passes over 6 digits
    // there, so an index past the string counts as 0.
    for (int i = 0; i < int(d_occupied_carriers / 4) + diff_left; i++) {
        const int c = size_t(i) < carriers.length() ? hex_value(carriers[size_t(i)]) : 0;
        for (int j = 0; j < 4; j++)
            if (c & (1 << (3 - j)))
                d_subcarrier_map.push_back(4 * i + j - diff_left);
    }
    if (d_subcarrier_map.size() > d_occupied_carriers)
        throw std::invalid_argument(
            "digital_ofdm_mapper_bcv: subcarriers allocated exceeds size of occupied carriers");

    // One byte per carrier is enough: a carrier adds at most 8 bits and at most 7 are left over
    // from the symbol before.
    d_bytes_out.assign(d_occupied_carriers, 0);
    d_dfe.assign(d_occupied_carriers, sx_complex(1, 0));
    d_new_tables.set(d_tables);
    d_new_tables.take(d_tables);
    enter_search();
}

bool digital_ofdm_frame_sink::make_tables(const std::vector<sx_complex>& points,
                                          const std::vector<unsigned char>& values, tables& out)
{
    // Each value's bits fill at most one byte: at most 256 values.
    if (points.size() != values.size() || values.empty() || values.size() > 256)
        return false;
    // out is written only after the checks, so a refused table leaves it as it was.
    out.points = points;
    out.values = values;
    // Rounded-up base-2 logarithm, the divisor being log10(2): 4 values give 2 bits, 5 give 3, a
    // single one gives 0.
    out.nbits = unsigned(std::ceil(std::log10(double(float(values.size()))) / 0.3010299956639812));
    return true;
}

bool digital_ofdm_frame_sink::set_sym_value_out(const std::vector<sx_complex>& sym_position,
                                                const std::vector<unsigned char>& sym_value_out)
{
    // Built in a local and handed over whole, because d_tables belongs to work and may be in use
    // at this moment.
    tables t;
    if (!make_tables(sym_position, sym_value_out, t))
        return false;
    d_new_tables.set(t);
    return true;
}

void digital_ofdm_frame_sink::enter_search()
{
    d_state = STATE_SYNC_SEARCH;
}

// Clears everything a frame accumulates. Bits left in d_partial_byte or d_resid from a broken-off
// frame would otherwise shift the new header, and the loop and taps would start from the old
// frame's correction.
void digital_ofdm_frame_sink::enter_have_sync()
{
    d_state = STATE_HAVE_SYNC;
    d_header = 0;
    d_headerbytelen_cnt = 0;
    d_byte_offset = 0;
    d_partial_byte = 0;
    d_resid = 0;
    d_nresid = 0;
    d_phase = 0;
    d_freq = 0;
    std::fill(d_dfe.begin(), d_dfe.end(), sx_complex(1, 0));
}

// Relies on header_ok having passed. A header of 0x50645064 gives length 0x064, or 100, and offset
// 5. The 12-bit mask limits the length to 4095, which fits the 4096 bytes of d_packet.
void digital_ofdm_frame_sink::enter_have_header()
{
    d_state = STATE_HAVE_HEADER;
    d_packetlen = int((d_header >> 16) & 0x0fff);
    d_packet_whitener_offset = int((d_header >> 28) & 0x000f);
    d_packetlen_cnt = 0;
}

// Linear scan over squared distances. The tables are never empty, so the index is valid for points
// and values alike; a NaN input fails every comparison and gives 0.
size_t digital_ofdm_frame_sink::nearest(const sx_complex x) const
{
    const std::vector<sx_complex>& pts = d_tables.points;
    size_t min_index = 0;
    if (pts.size() <= 1)
        return 0;
    float min_dist = std::abs(x - pts[0]);
    min_dist *= min_dist;
    for (size_t k = 1; k < pts.size(); k++) {
        float d = std::abs(x - pts[k]);
        d *= d;
        if (d < min_dist) {
            min_dist = d;
            min_index = k;
        }
    }
    return min_index;
}

unsigned char digital_ofdm_frame_sink::slicer(const sx_complex x)
{
    return d_tables.values[nearest(x)];
}

// Turns one symbol into whole bytes in out and returns their count. One phase serves all carriers
// of the symbol; the error summed over them corrects the phase for the next symbol only.
unsigned int digital_ofdm_frame_sink::demapper(const sx_complex* in, unsigned char* out)
{
    float s_, c_;
    sx_sincosf(d_phase, &s_, &c_);
    const sx_complex carrier(c_, s_);
    sx_complex accum_error(0, 0);
    const unsigned nbits = d_tables.nbits;
    unsigned bytes_produced = 0;
    size_t i = 0;
    const size_t nmap = d_subcarrier_map.size();

    while (i < nmap) {
        // The high bits of a value split across two bytes open the new byte. d_partial_byte and
        // d_byte_offset are 0 at this point, so they land at bit 0.
        if (d_nresid > 0) {
            d_partial_byte = static_cast<unsigned char>(d_partial_byte | d_resid);
            d_byte_offset += d_nresid;
            d_nresid = 0;
            d_resid = 0;
        }
        while (d_byte_offset < 8 && i < nmap) {
            const sx_complex sigrot = (in[d_subcarrier_map[i]] * carrier) * d_dfe[i];
            // Stored by index in the map, not by carrier position, so the values lie without gaps.
            if (d_derotated_output)
                d_derotated_output[i] = sigrot;
            // The loop and the taps steer toward the decided point itself.
            const size_t k = nearest(sigrot);
            const unsigned char bits = d_tables.values[k];
            const sx_complex closest_sym = d_tables.points[k];
            // The product's angle is the received angle minus the point's, and strong carriers
            // weigh more in the sum.
            accum_error += sigrot * std::conj(closest_sym);
            // Very weak samples leave their tap alone, since dividing by them would throw it far
            // off. Otherwise the tap moves by 0.05 of the difference: a sample of 0.8 decided as 1
            // with tap 1 has ratio 1.25 and moves the tap to 1.0125.
            if (double(std::norm(sigrot)) > 0.001)
                d_dfe[i] += d_eq_gain * (closest_sym / sigrot - d_dfe[i]);
            i++;

            if (8 - d_byte_offset >= nbits) {
                d_partial_byte =
                    static_cast<unsigned char>(d_partial_byte | (bits << d_byte_offset));
                d_byte_offset += nbits;
            } else {
                // The value does not fit. With 3 bits at offset 6, f is 2: the low two bits fill
                // bits 6 and 7, and the third waits in d_resid with d_nresid 1.
                const unsigned f = 8 - d_byte_offset;
                d_partial_byte = static_cast<unsigned char>(
                    d_partial_byte | ((bits & ((1u << f) - 1)) << d_byte_offset));
                d_resid = static_cast<unsigned char>(bits >> f);
                d_nresid = nbits - f;
                d_byte_offset = 8;
            }
        }
        // When the carriers run out first, the unfinished byte stays in the members and the next
        // symbol continues it.
        if (d_byte_offset == 8) {
            out[bytes_produced++] = d_partial_byte;
            d_byte_offset = 0;
            d_partial_byte = 0;
        }
    }

    // A positive angle means the samples lead their points, so both corrections subtract it. The
    // frequency is updated first and enters the phase at once: from zero, angle 0.1 with phase
    // gain 0.25 and frequency gain 0.01 gives frequency -0.001 and phase -0.026, wrapped to about
    // 6.257.
    const float angle = atan2f(accum_error.imag(), accum_error.real());
    d_freq = d_freq - d_freq_gain * angle;
    d_phase = d_phase + d_freq - d_phase_gain * angle;
    if (double(d_phase) >= TWO_PI)
        d_phase = static_cast<float>(d_phase - TWO_PI);
    if (d_phase < 0)
        d_phase = static_cast<float>(d_phase + TWO_PI);
    return bytes_produced;
}

int digital_ofdm_frame_sink::work(int, std::vector<const void*>& input_items,
                                  std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    const unsigned char* sig = static_cast<const unsigned char*>(input_items[1]);
    d_derotated_output = static_cast<sx_complex*>(output_items[0]);
    d_new_tables.take(d_tables);

    // A flag starts a frame in every state: after a lost symbol the next
    // frame is not swallowed as payload.
    if (sig[0]) {
        enter_have_sync();
        return 1;
    }
    if (d_state == STATE_SYNC_SEARCH)
        return 1;

    const unsigned n = demapper(in, d_bytes_out.data());
    unsigned j = 0;
    // The header may span several symbols, so its count is a member. The first byte received ends
    // up in the top bits of d_header.
    if (d_state == STATE_HAVE_SYNC) {
        while (j < n) {
            d_header = (d_header << 8) | d_bytes_out[j++];
            if (++d_headerbytelen_cnt == 4) {
                // Unequal halves drop the frame; the symbols after it are ignored until the next
                // flag.
                if (!header_ok()) {
                    enter_search();
                    return 1;
                }
                enter_have_header();
                break;
            }
        }
    }
    // A separate test rather than an else: the symbol that completes the header may already hold
    // payload, and j points at its first byte.
    if (d_state == STATE_HAVE_HEADER) {
        while (d_packetlen_cnt < d_packetlen && j < n)
            d_packet[d_packetlen_cnt++] = d_bytes_out[j++];
        // Tested outside the copy loop so that a packet of length 0 is posted as soon as its
        // header is complete. Bytes of the symbol beyond the length are dropped.
        if (d_packetlen_cnt == d_packetlen) {
            sx_message_sptr msg =
                sx_make_message(0, d_packet_whitener_offset, 0, size_t(d_packetlen));
            if (d_packetlen > 0)
                std::memcpy(msg->payload(), d_packet, size_t(d_packetlen));
            d_target_queue->insert_tail(msg);
            enter_search();
        }
    }
    return 1;
}
