#pragma once
// Receiver of the simple framer: finds the sync word in 8x oversampled soft
// bits and outputs each frame's payload.

#include <sx_block.h>

#include <cstdint>
#include <vector>

class sx_simple_correlator;
typedef std::shared_ptr<sx_simple_correlator> sx_simple_correlator_sptr;

sx_simple_correlator_sptr sx_make_simple_correlator(int payload_bytesize);

// Slices floats at 8 samples per bit on each of the 8 sampling phases; once
// a phase holds the sync word (at most 3 wrong bits) and a later sample of
// its phase no longer does, it locks, samples the middle of the matching
// phases and reads the sequence byte and payload_bytesize payload bytes.
// Each frame prints "seqno %3d\n" on the standard output and outputs the
// payload; output comes in whole payloads. A negative size is refused with
// std::invalid_argument.
class sx_simple_correlator : public sx_block {
  public:
    enum { LOOKING = 0, UNDER_THRESHOLD = 1, LOCKED = 2 };

    ~sx_simple_correlator() override;
    // Any readable sample may complete a frame: one is enough, whatever the
    // output space asked for.
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend sx_simple_correlator_sptr sx_make_simple_correlator(int payload_bytesize);
    explicit sx_simple_correlator(int payload_bytesize);

    void enter_looking();
    void enter_under_threshold();
    void enter_locked();
    void update_avg(float x);

    int d_payload_bytesize;
    int d_state;
    int d_sample_phase;
    int d_transition_phase;
    int d_center_phase;
    uint64_t d_phase_registers[8];
    std::vector<unsigned char> d_bit_buffer;  // (P + 1) * 8 bits, one per byte
    std::vector<unsigned char> d_byte_buffer; // P + 1 bytes
    int d_bit_count;
    float d_avgbuf[512];
    int d_avgbuf_index;
    float d_accum;
    float d_slice_level;
};
