#pragma once
// Check of the 32k test pattern: locks onto the word sequence and counts
// right and wrong words.

#include <lfsr_32k_table.h>
#include <sx_sync_block.h>

#include <atomic>
#include <cstdint>

class sx_check_lfsr_32k_s;
typedef std::shared_ptr<sx_check_lfsr_32k_s> sx_check_lfsr_32k_s_sptr;

sx_check_lfsr_32k_s_sptr sx_make_check_lfsr_32k_s();

// Locks after the first three table words arrive in a row and then compares
// every word with the table; three wrong words in a row drop the lock. The
// counters may be read from any thread while the graph runs; they stand as
// after the last word of the latest work call.
class sx_check_lfsr_32k_s : public sx_sync_block {
  public:
    enum state_t { SEARCHING = 0, MATCH0 = 1, MATCH1 = 2, MATCH2 = 3, LOCKED = 4 };

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // Words received in any state.
    long total_count() const { return d_shown_total.load(std::memory_order_relaxed); }
    // Words found right, the three that took the lock included.
    long right_count() const { return d_shown_right.load(std::memory_order_relaxed); }
    // Right words since the last wrong one.
    long run_length() const { return d_shown_runlength.load(std::memory_order_relaxed); }
    // Outcomes while locked, newest in bit 0: 1 right, 0 wrong.
    long history() const { return d_shown_history.load(std::memory_order_relaxed); }

  private:
    friend sx_check_lfsr_32k_s_sptr sx_make_check_lfsr_32k_s();
    sx_check_lfsr_32k_s();

    void enter_SEARCHING();
    void enter_MATCH0() { d_state = MATCH0; }
    void enter_MATCH1() { d_state = MATCH1; }
    void enter_MATCH2() { d_state = MATCH2; }
    void enter_LOCKED();
    void log_error(uint16_t, uint16_t) {}
    void publish();

    int d_state;
    uint32_t d_history;
    uint32_t d_ntotal;
    uint32_t d_nright;
    uint32_t d_runlength;
    int d_index;
    std::array<uint16_t, sigmill::detail::lfsr_32k_table_size> d_buffer;
    std::atomic<long> d_shown_total, d_shown_right, d_shown_runlength, d_shown_history;
};
