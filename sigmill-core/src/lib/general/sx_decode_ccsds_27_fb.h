#pragma once
// Viterbi decoder of the rate-1/2, K=7 CCSDS convolutional code.

#include <sx_sync_decimator.h>

#include "ccsds_k7_code.h"

#include <memory>

class sx_decode_ccsds_27_fb;
typedef std::shared_ptr<sx_decode_ccsds_27_fb> sx_decode_ccsds_27_fb_sptr;

sx_decode_ccsds_27_fb_sptr sx_make_decode_ccsds_27_fb();

// Turns 16 soft symbols (floats, positive for a code symbol 1, nominally
// +-1) into one decoded data byte. A NaN symbol counts as 0 (an erasure). Each symbol is quantised
// to floor(128 + 100 x) clipped to 0..255; the decoder advances two bits per four symbols and
// writes a byte after every sixteenth symbol, 11 symbols into each group of 16. The bytes lag the
// data by the decoder's delay (ccsds_k7::decode_delay_bytes); the stream decodes as one code
// sequence.
class sx_decode_ccsds_27_fb : public sx_sync_decimator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The quantisation of one soft symbol that work applies: floor(128 +
    // 100 x) clipped to 0..255, computed in double and rounded to float; a
    // NaN carries no information and becomes 128.
    static unsigned char quantize(float x)
    {
        const float q = static_cast<float>(128.0 + double(x) * 100.0);
        if (q > 255.0f)
            return 255;
        if (q < 0.0f)
            return 0;
        if (q >= 0.0f)
            return static_cast<unsigned char>(q); // floor: q is not negative here
        return 128;
    }

  private:
    friend sx_decode_ccsds_27_fb_sptr sx_make_decode_ccsds_27_fb();
    sx_decode_ccsds_27_fb();
    // Quantises one symbol into the group of four and runs the decoder
    // steps that it completes.
    void take(float x, unsigned char*& out);

    int d_mettab[2][256];
    ccsds_k7::state_array d_state0;
    ccsds_k7::state_array d_state1;
    unsigned char d_viterbi_in[4];
    int d_count; // symbols received, modulo 16
};
