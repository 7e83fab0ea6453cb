#pragma once
// Sink that checks that a stream of 16-bit items counts up by one.

#include <sx_sync_block.h>

class sx_check_counting_s;
typedef std::shared_ptr<sx_check_counting_s> sx_check_counting_s_sptr;

// Checks 16-bit counts, or 32-bit counts where `do_32bit` is true.
sx_check_counting_s_sptr sx_make_check_counting_s(bool do_32bit);

// Verifies that its input counts up by one per value, as 16-bit values or
// (32-bit mode) as 32-bit values spread over two items, high half first.
// Three matches in a row lock onto the count, three mismatches in a row
// while locked lose it; every deviation and every change of lock is printed
// on standard output. In 32-bit mode an item left over at the end of a call
// is kept and paired with the first item of the next call.
class sx_check_counting_s : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_check_counting_s_sptr sx_make_check_counting_s(bool do_32bit);
    explicit sx_check_counting_s(bool do_32bit);

    enum state { SEARCHING = 0, LOCKED = 1 };

    void enter_SEARCHING();
    void enter_LOCKED();
    void log_error(unsigned short expected, unsigned short actual);
    void log_error_32bit(unsigned int expected, unsigned int actual);
    int check_16bit(int n, const unsigned short* in);
    int check_32bit(int n, const unsigned short* in);
    void check_value_32bit(unsigned int value);

    state d_state;
    unsigned int d_history; // one bit per value, newest in bit 0, 1 = as expected
    unsigned short d_current_count;
    unsigned int d_current_count_32bit;
    long d_offset;
    bool d_do_32bit;
    bool d_have_high_half; // 32-bit mode: d_high_half waits for its low half
    unsigned short d_high_half;
};
