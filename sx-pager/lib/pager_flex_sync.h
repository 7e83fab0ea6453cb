#pragma once
// FLEX frame synchroniser: symbols in, the bits of the four FLEX phases out.

#include <sx_block.h>

#include <cstdint>
#include <vector>

class pager_flex_sync;
typedef std::shared_ptr<pager_flex_sync> pager_flex_sync_sptr;

pager_flex_sync_sptr pager_make_flex_sync();

// Takes the slicer's symbols (0 ... 3) at 16000 samples per second, looks
// for the FLEX sync pattern on every sample phase at once (up to three wrong
// bits each in the marker and in the mode's code), reads the frame
// information word, lets the second sync pass, and then writes one bit per
// item on each of outputs 0 to 3 (phases A to D) for every data symbol (pair
// of symbols at 3200 baud): 2816 items per output and frame. Phases that the
// mode does not carry are 0. A marker with an unknown code of complementary
// halves is reported on the standard error stream.
class pager_flex_sync : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    friend pager_flex_sync_sptr pager_make_flex_sync();
    pager_flex_sync();

    int index_avg(int start, int end);
    bool test_sync(unsigned char sym);
    void enter_idle();
    void enter_syncing();
    void enter_sync1();
    void enter_sync2();
    void enter_data();
    void parse_fiw();
    int output_symbol(unsigned char sym);

    enum state_t { ST_IDLE, ST_SYNCING, ST_SYNC1, ST_SYNC2, ST_DATA };

    int d_state;
    int d_index;  // sample phase, 0 ... spb - 1 (transiently negative at 3200 baud)
    int d_start;  // first phase on which the pattern was seen
    int d_center; // phase at which symbols are taken
    int d_end;    // first phase after d_start without the pattern
    int d_count;  // centre samples taken in the current state
    int d_mode;
    int d_baud;
    int d_levels;
    int d_spb; // samples per symbol
    bool d_phase_toggle;
    int32_t d_fiw;
    int d_fiw_checksum;
    int d_fiw_cycle;
    int d_fiw_frame;
    int d_fiw_fix;
    unsigned char d_bit_a;
    unsigned char d_bit_b;
    unsigned char d_bit_c;
    unsigned char d_bit_d;
    unsigned char* d_phase_a;
    unsigned char* d_phase_b;
    unsigned char* d_phase_c;
    unsigned char* d_phase_d;
    std::vector<uint64_t> d_sync_regs; // one shift register per sample phase
};
