#pragma once
// Wraps fixed-size payloads in frames with a sync word and sequence number.

#include <sx_block.h>

class sx_simple_framer;
typedef std::shared_ptr<sx_simple_framer> sx_simple_framer_sptr;

sx_simple_framer_sptr sx_make_simple_framer(int payload_bytesize);

// Every payload_bytesize input bytes become one frame of payload_bytesize +
// 10 bytes: the 8 sync bytes 0xAC 0xDD 0xA4 0xE2 0xF2 0x8C 0x20 0xFC, the
// low byte of a frame counter, the payload and a fill byte 0x55. Output is
// produced in whole frames. A negative size is refused with
// std::invalid_argument.
class sx_simple_framer : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend sx_simple_framer_sptr sx_make_simple_framer(int payload_bytesize);
    explicit sx_simple_framer(int payload_bytesize);

    int d_seqno;
    int d_payload_bytesize;
    int d_frame_bytesize;
};
