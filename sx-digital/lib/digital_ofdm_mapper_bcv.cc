/*
 * Takes messages from a queue and spreads their payload bits over the mapped carriers of
 * frequency-domain vectors. The constructor fixes the carrier map and the bits per point; each
 * work call then fills one vector. The current message, its byte and bit offsets and a half-read
 * point are members, so a packet runs on over as many calls as it needs, and the next message is
 * fetched only when the current one is used up.
 */
#include "digital_ofdm_mapper_bcv.h"

#include <sx_io_signature.h>
#include <sx_message.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Each point's value indexes the constellation and the residual is 8 bits:
// a power of two from 2 to 256 points.
void check_constellation(size_t n)
{
    // n & (n - 1) clears the lowest set bit, leaving 0 only for a power of two: 8 & 7 is 0, while
    // 6 & 5 is 4 and is refused.
    if (n < 2 || n > 256 || (n & (n - 1)) != 0)
        throw std::invalid_argument(
            "digital_ofdm_mapper_bcv: the constellation must have 2, 4, ..., or 256 points");
}

} // namespace

digital_ofdm_mapper_bcv_sptr
digital_make_ofdm_mapper_bcv(const std::vector<sx_complex>& constellation, unsigned msgq_limit,
                             unsigned occupied_carriers, unsigned fft_length)
{
    return std::dynamic_pointer_cast<digital_ofdm_mapper_bcv>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_ofdm_mapper_bcv(constellation, msgq_limit, occupied_carriers, fft_length)));
}

digital_ofdm_mapper_bcv::digital_ofdm_mapper_bcv(const std::vector<sx_complex>& constellation,
                                                 unsigned msgq_limit, unsigned occupied_carriers,
                                                 unsigned fft_length)
    : sx_sync_block(
          "ofdm_mapper_bcv", sx_make_io_signature(0, 0, 0),
          sx_make_io_signature2(1, 2, int(sizeof(sx_complex) * fft_length), sizeof(char))),
      d_constellation(constellation), d_msgq(sx_make_msg_queue(msgq_limit)), d_msg_offset(0),
      d_eof(false), d_occupied_carriers(occupied_carriers), d_fft_length(fft_length),
      d_bit_offset(0), d_pending_flag(0), d_nbits(0), d_msgbytes(0), d_resid(0), d_nresid(0)
{
    if (d_fft_length < d_occupied_carriers)
        throw std::invalid_argument(
            "digital_ofdm_mapper_bcv: occupied carriers must be <= fft_length");

    // The map string: hex digits whose set bits name the carriers in use,
    // the middle "FE7F" leaving out the two around the centre.
    std::string carriers = "FE7F";
    int diff = int(d_occupied_carriers) - 4 * int(carriers.length());
    while (diff > 7) {
        carriers.insert(0, "f");
        carriers.insert(carriers.length(), "f");
        diff -= 8;
    }
    // The remaining 1 to 7 carriers are split over two partial digits, the odd one going left. For
    // 21 carriers diff is 5: three bits give '7' in front, two give 'c' behind, and the map holds
    // 3 + 14 + 2 = 19 positions.
    if (diff > 0) {
        const char abc[] = "0123456789abcdef";
        const int diff_left = int(ceilf(float(diff) * 0.5f));
        const int diff_right = diff - diff_left;
        carriers.insert(0, 1, abc[(1 << diff_left) - 1]);
        carriers.insert(carriers.length(), 1, abc[15 ^ ((1 << diff_right) - 1)]);
    }
    // Every position must lie inside the vector.
    if (4 * carriers.length() > d_fft_length)
        throw std::invalid_argument(
            "digital_ofdm_mapper_bcv: the sub-carrier map does not fit in fft_length");

    // Centres the digits in the vector, in units of four positions. Six digits in 64 give (16 - 6)
    // / 2 = 5, so the first digit starts at position 20. The fit check above keeps this unsigned
    // subtraction from wrapping.
    const unsigned diff_half = (d_fft_length / 4 - unsigned(carriers.length())) / 2;
    for (unsigned i = 0; i < carriers.length(); i++) {
        const int c = hex_value(carriers[i]);
        for (int j = 0; j < 4; j++)
            if (c & (1 << (3 - j)))
                d_subcarrier_map.push_back(int(4 * (i + diff_half)) + j);
    }
    // With 17 carriers diff is 1 and diff_right 0, so the digits added are '1' and 'f': 19
    // positions, which is refused.
    if (d_subcarrier_map.size() > d_occupied_carriers)
        throw std::invalid_argument(
            "digital_ofdm_mapper_bcv: subcarriers allocated exceeds size of occupied carriers");

    check_constellation(d_constellation.size());
    d_nbits = static_cast<unsigned long>(
        std::ceil(std::log10(double(float(d_constellation.size()))) / 0.3010299956639812));
}

unsigned int digital_ofdm_mapper_bcv::randsym()
{
    return unsigned(rand()) % unsigned(d_constellation.size());
}

int digital_ofdm_mapper_bcv::work(int, std::vector<const void*>&, std::vector<void*>& output_items)
{
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    // Set once the payload of a message with code 1 is used up, so its last vector is still
    // delivered and the following call ends the stream.
    if (d_eof)
        return SX_WORK_FINISHED;

    if (!d_msg) {
        d_msg = d_msgq->delete_head(); // waits; a graph stop interrupts it
        d_msg_offset = 0;
        d_bit_offset = 0;
        d_pending_flag = 1;
        // Without payload, code 1 ends the stream at once. An empty message with another code
        // still yields one flagged vector filled with random points.
        if (d_msg->length() == 0 && d_msg->code() == 1) {
            d_msg.reset();
            return SX_WORK_FINISHED;
        }
    }

    unsigned char* out_flag = nullptr;
    if (output_items.size() == 2)
        out_flag = static_cast<unsigned char*>(output_items[1]);

    std::fill(out, out + d_fft_length, sx_complex(0, 0));

    const unsigned char* payload = d_msg->payload();
    const size_t length = d_msg->length();
    const size_t nmap = d_subcarrier_map.size();
    const unsigned nbits = unsigned(d_nbits);
    size_t i = 0;
    while (d_msg_offset < length && i < nmap) {
        // The byte is loaded only at its start and kept in d_msgbytes, because a full vector can
        // interrupt it between two points.
        if (d_bit_offset == 0)
            d_msgbytes = payload[d_msg_offset];

        // A split point comes first, before the rest of the new byte. With 3 bits per point, a
        // stored low part of 2 and a next bit of 1 give 2 | (1 << 2) = 6.
        if (d_nresid > 0) {
            // The high bits of a point that straddles two bytes.
            d_resid = static_cast<unsigned char>(
                d_resid | ((d_msgbytes & ((1u << d_nresid) - 1)) << (nbits - d_nresid)));
            out[d_subcarrier_map[i]] = d_constellation[d_resid];
            i++;
            d_bit_offset += d_nresid;
            d_nresid = 0;
            d_resid = 0;
        } else if (8 - d_bit_offset >= nbits) {
            const unsigned bits = (d_msgbytes >> d_bit_offset) & ((1u << nbits) - 1);
            d_bit_offset += nbits;
            out[d_subcarrier_map[i]] = d_constellation[bits];
            i++;
        } else {
            // The low bits of a point that straddles two bytes.
            const unsigned extra = 8 - d_bit_offset;
            d_resid =
                static_cast<unsigned char>((d_msgbytes >> d_bit_offset) & ((1u << extra) - 1));
            d_bit_offset += extra;
            d_nresid = nbits - extra;
        }

        if (d_bit_offset == 8) {
            d_bit_offset = 0;
            d_msg_offset++;
        }
    }

    // Skipped when the vector filled up before the payload ended; the message is then kept and the
    // next call goes on from the saved offsets.
    if (d_msg_offset == length) {
        // The packet's last bits, too few for a whole point, go out padded
        // with zeros (there is always room: they were cut while i < nmap).
        if (d_nresid > 0) {
            // d_resid already holds the low bits with zeros above them, so it serves as the index
            // unchanged. Clearing both members keeps the bits out of the next packet.
            out[d_subcarrier_map[i]] = d_constellation[d_resid];
            i++;
            d_nresid = 0;
            d_resid = 0;
        }
        while (i < nmap) {
            out[d_subcarrier_map[i]] = d_constellation[randsym()];
            i++;
        }
        // The code has to be read before the message is released. Releasing it makes the next call
        // fetch another.
        if (d_msg->code() == 1)
            d_eof = true;
        d_msg.reset();
    }

    // Only a packet's first vector carries 1, since the flag is cleared right after being written
    // and set again with the next message.
    if (out_flag)
        out_flag[0] = static_cast<unsigned char>(d_pending_flag);
    d_pending_flag = 0;
    return 1;
}
