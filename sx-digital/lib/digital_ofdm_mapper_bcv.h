#pragma once
// OFDM mapper: packets from a message queue become frequency-domain symbols.

#include <sx_msg_queue.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <vector>

class digital_ofdm_mapper_bcv;
typedef std::shared_ptr<digital_ofdm_mapper_bcv> digital_ofdm_mapper_bcv_sptr;

digital_ofdm_mapper_bcv_sptr
digital_make_ofdm_mapper_bcv(const std::vector<sx_complex>& constellation, unsigned msgq_limit,
                             unsigned occupied_carriers, unsigned fft_length);

// A source: takes packets (sx_message payloads) from its own queue and
// writes one vector of fft_length complex values per work call, the
// positions of its sub-carrier map carrying constellation points of the
// packet's bits (least significant first, log2(points) bits per point) and
// every other position zero. A packet's last symbol is completed with
// random points; its last bits, when too few for a whole point, are padded
// with zeros to one. The optional output 1 carries one byte per vector, 1 on
// the first vector of each packet. A message with code 1 ends the stream
// after its payload. The queue's producers may run on any thread; while the
// queue is empty the block waits in it, and a graph stop ends that wait.
//
// The sub-carrier map (subcarrier_map()) is a run of W positions, W the
// larger of 16 and occupied_carriers rounded up to a multiple of 8, about
// the middle of the vector: it starts at 4 * ((fft_length / 4 - W / 4) / 2),
// divisions truncating. All of it carries data except its two middle
// positions (W / 2 - 1 and W / 2 into the run) and, when occupied_carriers
// is above 16 and d = (occupied_carriers - 16) % 8 is not 0, its first
// 4 - ceil(d / 2) and its last floor(d / 2) positions. The map thus holds
// 14 positions for 14 to 16 carriers and, above 16, occupied_carriers - 2
// for d 0, 4 or 5, occupied_carriers for d 2 or 3, and occupied_carriers - 4
// for d 6 or 7: 16 carriers in 64 give 24 to 30 and 33 to 39, 64 in 128
// give 32 to 62 and 65 to 95.
//
// Accepted: occupied_carriers at least 14 and not 17, 25, 33, ... (16 + 8k
// + 1, whose map would exceed the count), fft_length at least W, and 2, 4,
// ..., 256 constellation points. The constructor checks in this order and
// throws std::invalid_argument at the first failure, so that a bad size
// hides a bad constellation; each text but the first begins with
// "digital_ofdm_mapper_bcv: ":
//   fft_length 0: "sx_io_signature(3)" (the output signature's);
//   fft_length below occupied_carriers: "occupied carriers must be <=
//     fft_length";
//   fft_length below W: "the sub-carrier map does not fit in fft_length"
//     (4 carriers with fft_length 4 to 15);
//   a map larger than occupied_carriers: "subcarriers allocated exceeds size
//     of occupied carriers" (4 carriers with fft_length 16 and up, while 14
//     carriers with 16 work);
//   a constellation of another size: "the constellation must have 2, 4,
//     ..., or 256 points".
class digital_ofdm_mapper_bcv : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The queue the application inserts packets into.
    sx_msg_queue_sptr message_queue() const { return d_msgq; }
    // The positions that carry data, in increasing order.
    const std::vector<int>& subcarrier_map() const { return d_subcarrier_map; }
    // rand() modulo the number of points.
    unsigned int randsym();

  private:
    friend digital_ofdm_mapper_bcv_sptr
    digital_make_ofdm_mapper_bcv(const std::vector<sx_complex>& constellation, unsigned msgq_limit,
                                 unsigned occupied_carriers, unsigned fft_length);
    digital_ofdm_mapper_bcv(const std::vector<sx_complex>& constellation, unsigned msgq_limit,
                            unsigned occupied_carriers, unsigned fft_length);

    std::vector<sx_complex> d_constellation;
    sx_msg_queue_sptr d_msgq;
    sx_message_sptr d_msg;
    unsigned d_msg_offset;
    bool d_eof;
    unsigned d_occupied_carriers;
    unsigned d_fft_length;
    unsigned d_bit_offset;
    int d_pending_flag;
    unsigned long d_nbits;
    unsigned char d_msgbytes;
    unsigned char d_resid;
    unsigned d_nresid;
    std::vector<int> d_subcarrier_map;
};
