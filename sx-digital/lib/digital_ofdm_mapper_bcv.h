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
// Refused with std::invalid_argument: fft_length below occupied_carriers,
// a map wider than occupied_carriers or than the vector, and a
// constellation whose size is not a power of two from 2 to 256.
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
