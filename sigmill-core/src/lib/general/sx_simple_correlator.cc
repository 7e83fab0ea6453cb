/*
 * Recovers framed payloads from soft bits with a three-state machine that general_work steps one
 * sample at a time. While not locked, each sample updates a running average and the bit register
 * of its sampling phase, and the registers are compared with the sync word. The first match moves
 * to UNDER_THRESHOLD, the next mismatch to LOCKED, where one sample in eight is sliced into a bit.
 * When the frame is full, the payload is output and enter_looking starts the search afresh. All
 * state lives in members, so a frame may span many calls.
 */
#include "sx_simple_correlator.h"

#include <simple_framer_sync.h>
#include <sx_count_bits.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// OVERSAMPLE and AVG_LEN must equal the sizes of d_phase_registers and d_avgbuf in the header. The
// average spans 512 samples, the length of 64 sync bits at 8 samples each.
const int OVERSAMPLE = 8;
const int AVG_LEN = 512;
const int SYNC_THRESHOLD = 3;

// Runs in the initialiser of d_payload_bytesize, which is declared before the buffers, so a
// negative size throws before it can be turned into a huge vector length.
int checked_size(int payload_bytesize)
{
    if (payload_bytesize < 0)
        throw std::invalid_argument("sx_simple_correlator: payload_bytesize must be >= 0");
    return payload_bytesize;
}
} // namespace

sx_simple_correlator_sptr sx_make_simple_correlator(int payload_bytesize)
{
    return std::dynamic_pointer_cast<sx_simple_correlator>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_simple_correlator(payload_bytesize)));
}

sx_simple_correlator::sx_simple_correlator(int payload_bytesize)
    : sx_block("simple_correlator", sx_make_io_signature(1, 1, sizeof(float)),
               sx_make_io_signature(1, 1, sizeof(unsigned char))),
      d_payload_bytesize(checked_size(payload_bytesize)), d_state(LOOKING), d_sample_phase(0),
      d_transition_phase(0), d_center_phase(0), d_bit_buffer(size_t(payload_bytesize + 1) * 8),
      d_byte_buffer(size_t(payload_bytesize + 1)), d_bit_count(0), d_avgbuf_index(0), d_accum(0),
      d_slice_level(0)
{
    std::memset(d_phase_registers, 0, sizeof d_phase_registers);
    std::memset(d_avgbuf, 0, sizeof d_avgbuf);
    // A completed frame always finds room for its payload.
    if (payload_bytesize >= 1)
        set_output_multiple(payload_bytesize);
    enter_looking();
}

sx_simple_correlator::~sx_simple_correlator() = default;

void sx_simple_correlator::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    for (int& n : ninput_items_required)
        n = noutput_items > 0 ? 1 : 0;
}

void sx_simple_correlator::enter_looking()
{
    fflush(stdout);
    d_state = LOOKING;
    std::memset(d_phase_registers, 0, sizeof d_phase_registers);
    d_sample_phase = 0;
    d_avgbuf_index = 0;
    d_accum = 0;
    std::memset(d_avgbuf, 0, sizeof d_avgbuf);
    // Halved, not cleared: a level of 0.5 becomes 0.25 and serves as the slicing level until the
    // next lock.
    d_slice_level *= 0.5f;
}

void sx_simple_correlator::enter_under_threshold()
{
    fflush(stdout);
    d_state = UNDER_THRESHOLD;
    // Remembers the first matching phase; enter_locked measures the run of matches from here.
    d_transition_phase = d_sample_phase;
}

void sx_simple_correlator::enter_locked()
{
    fflush(stdout);
    d_state = LOCKED;
    d_bit_count = 0;
    // The % operator keeps the sign, so adding OVERSAMPLE brings the result into 0 to 7: from
    // phase 6 to phase 1, -5 becomes 3. The middle is then (6 + 1) % 8 = 7 and d_center_phase is
    // 2.
    const int delta =
        ((d_sample_phase - d_transition_phase) % OVERSAMPLE + OVERSAMPLE) % OVERSAMPLE;
    const int middle = (d_transition_phase + delta / 2) % OVERSAMPLE;
    d_center_phase = (middle + 3) % OVERSAMPLE;
    // Entries not yet filled count as zero, since the sum is divided by 512 however few samples
    // came in. A NaN sample leaves d_accum NaN until enter_looking clears it, so NaN needs its own
    // case.
    const double level = double(d_accum) * (1.0 / AVG_LEN);
    if (level >= 1.0 || std::isnan(level))
        d_slice_level = 1.0f;
    else if (level <= -1.0)
        d_slice_level = -1.0f;
    else
        d_slice_level = float(level);
}

void sx_simple_correlator::update_avg(float x)
{
    // Replaces the oldest sample in the sum, which avoids adding up 512 values per sample.
    d_accum = (d_accum - d_avgbuf[d_avgbuf_index]) + x;
    d_avgbuf[d_avgbuf_index] = x;
    d_avgbuf_index = (d_avgbuf_index + 1) % AVG_LEN;
}

int sx_simple_correlator::general_work(int, std::vector<int>& ninput_items,
                                       std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    const int n = ninput_items[0];
    const int nbits = (d_payload_bytesize + 1) * 8;
    for (int i = 0; i < n; i++) {
        const float x = in[i];
        if (d_state != LOCKED) {
            update_avg(x);
            const unsigned bit = x >= d_slice_level ? 1 : 0; // NaN gives 0
            // Each phase owns a register that gains one bit every 8 samples, so it holds 64
            // consecutive bits as seen at that phase.
            uint64_t& reg = d_phase_registers[d_sample_phase];
            reg = (reg << 1) | bit;
            // The XOR leaves a one for each bit that differs from the sync word.
            const unsigned d = sx_count_bits64(reg ^ sigmill::detail::simple_framer_sync);
            if (d <= SYNC_THRESHOLD && d_state == LOOKING)
                enter_under_threshold();
            else if (d > SYNC_THRESHOLD && d_state == UNDER_THRESHOLD)
                enter_locked();
        } else if (d_sample_phase == d_center_phase) {
            // The slice level stays as enter_locked set it, because update_avg is not called while
            // locked.
            d_bit_buffer[size_t(d_bit_count++)] = x >= d_slice_level ? 1 : 0;
            if (d_bit_count == nbits) {
                for (int k = 0; k <= d_payload_bytesize; k++) {
                    unsigned char byte = 0;
                    // The first bit received becomes the top bit: 1 0 0 0 0 0 0 1 gives 0x81.
                    for (int b = 0; b < 8; b++)
                        byte = (unsigned char)((byte << 1) | d_bit_buffer[size_t(k * 8 + b)]);
                    d_byte_buffer[size_t(k)] = byte;
                }
                printf("seqno %3d\n", d_byte_buffer[0]);
                if (d_payload_bytesize > 0)
                    std::memcpy(out, d_byte_buffer.data() + 1, size_t(d_payload_bytesize));
                // Resets the sample phase to 0 for the next unread sample, so the increment at the
                // end of the loop must be skipped. Input after sample i stays unconsumed, and a
                // call outputs at most one payload.
                enter_looking();
                consume_each(i + 1);
                return d_payload_bytesize;
            }
        }
        d_sample_phase = (d_sample_phase + 1) % OVERSAMPLE;
    }
    // No frame was completed, but the samples are already absorbed into the state and must not be
    // read again.
    consume_each(n);
    return 0;
}
