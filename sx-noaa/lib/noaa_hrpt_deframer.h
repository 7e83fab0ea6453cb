#pragma once
// HRPT deframer: split-phase half bits to minor frames of 10-bit words.

#include <sx_block.h>

#include <cstdint>

class noaa_hrpt_deframer;
typedef std::shared_ptr<noaa_hrpt_deframer> noaa_hrpt_deframer_sptr;

noaa_hrpt_deframer_sptr noaa_make_hrpt_deframer();

// Takes one decision (0 or 1) per half bit, recovers the bit boundaries
// from the mid-bit transitions while searching, finds the 60-bit minor
// frame sync and then puts out each minor frame whole: the six sync words
// 644, 367, 860, 413, 527, 149 and 11084 received 10-bit words, one per
// 16-bit item, first received bit most significant. Sync words that do not
// fit into a call's output wait for the next call.
//
// A bit's value is that of its second half: the pair 0, 1 (low, then high)
// is a 1 and the pair 1, 0 is a 0. While searching, a pair of equal halves
// means the boundaries are one half off, and its second half is taken as the
// first half of the next bit; inside a frame equal halves are taken as the
// bit of the second half (1, 1 a 1 and 0, 0 a 0) with the timing kept.
class noaa_hrpt_deframer : public sx_block {
  public:
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend noaa_hrpt_deframer_sptr noaa_make_hrpt_deframer();
    noaa_hrpt_deframer();

    void enter_idle();
    void enter_synced();

    int d_state;
    bool d_mid_bit; // the next item is the second half of a bit
    unsigned char d_last_half;
    int d_bits_to_go;
    int d_words_to_go;
    uint64_t d_shifter; // the last bits, newest in bit 0
    uint16_t d_word;
    int d_sync_pending; // sync words of the current frame not yet written
};
