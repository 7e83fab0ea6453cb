/*
 * Predicts each value as one more than the last and compares it with what arrives. work hands the
 * buffer to check_16bit or to check_32bit, which joins pairs of items for check_value_32bit; both
 * paths follow the same two-state rule, each with its own expected count. The three low bits of
 * d_history decide when the state changes. State, history, count and d_offset persist between
 * calls, so a buffer border does not disturb the check.
 */
#include "sx_check_counting_s.h"

#include <sx_sptr_magic.h>

#include <cstdio>

sx_check_counting_s_sptr sx_make_check_counting_s(bool do_32bit)
{
    return std::dynamic_pointer_cast<sx_check_counting_s>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_check_counting_s(do_32bit)));
}

sx_check_counting_s::sx_check_counting_s(bool do_32bit)
    : sx_sync_block("sx_check_counting", sx_make_io_signature(1, 1, sizeof(short)),
                    sx_make_io_signature(0, 0, 0)),
      d_state(SEARCHING), d_history(0), d_current_count(0), d_current_count_32bit(0), d_offset(0),
      d_do_32bit(do_32bit), d_have_high_half(false), d_high_half(0)
{
    // Prints the first state line already at construction, with offset 0.
    enter_SEARCHING();
}

void sx_check_counting_s::enter_SEARCHING()
{
    d_state = SEARCHING;
    fprintf(stdout, "sx_check_counting: enter_SEARCHING at offset %8ld (0x%08lx)\n", d_offset,
            static_cast<unsigned long>(d_offset));
}

void sx_check_counting_s::enter_LOCKED()
{
    d_state = LOCKED;
    fprintf(stdout, "sx_check_counting: enter_LOCKED at offset %8ld (0x%08lx)\n", d_offset,
            static_cast<unsigned long>(d_offset));
}

void sx_check_counting_s::log_error(unsigned short expected, unsigned short actual)
{
    fprintf(stdout,
            "sx_check_counting: expected %5d (0x%04x) got %5d (0x%04x) offset %8ld (0x%08lx)\n",
            expected, expected, actual, actual, d_offset, static_cast<unsigned long>(d_offset));
}

void sx_check_counting_s::log_error_32bit(unsigned int expected, unsigned int actual)
{
    fprintf(stdout,
            "sx_check_counting: expected %10d (0x%08x) got %10d (0x%08x) offset %8ld (0x%08lx)\n",
            static_cast<int>(expected), expected, static_cast<int>(actual), actual, d_offset,
            static_cast<unsigned long>(d_offset));
}

int sx_check_counting_s::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>&)
{
    const unsigned short* in = static_cast<const unsigned short*>(input_items[0]);
    return d_do_32bit ? check_32bit(noutput_items, in) : check_16bit(noutput_items, in);
}

int sx_check_counting_s::check_16bit(int n, const unsigned short* in)
{
    for (int k = 0; k < n; k++) {
        const unsigned short v = in[k];
        if (d_state == SEARCHING) {
            // While searching, a miss makes the arriving value the new base. With 0 expected, the
            // values 7, 8, 9, 10 miss once, then match three times and lock at 10. Matches are
            // printed in this state too.
            if (v == d_current_count) {
                d_history = (d_history << 1) | 1u;
                log_error(d_current_count, d_current_count);
                d_current_count++;
                if ((d_history & 7) == 7)
                    enter_LOCKED();
            } else {
                d_history <<= 1;
                log_error(d_current_count, v);
                // For 65535 the sum is computed as int and cut back to 0, so the wrap of the count
                // is no deviation.
                d_current_count = static_cast<unsigned short>(v + 1);
            }
        } else {
            if (v == d_current_count) {
                d_current_count++;
                d_history = (d_history << 1) | 1u;
            } else {
                d_history <<= 1;
                log_error(d_current_count, v);
                // While locked, the count runs on whatever arrives: 10, 99, 12 gives a single
                // error, because 12 is still expected after the 99.
                d_current_count++;
                if ((d_history & 7) == 0)
                    enter_SEARCHING();
            }
        }
        d_offset++;
    }
    return n;
}

void sx_check_counting_s::check_value_32bit(unsigned int v)
{
    if (d_state == SEARCHING) {
        if (v == d_current_count_32bit) {
            d_history = (d_history << 1) | 1u;
            log_error_32bit(d_current_count_32bit, d_current_count_32bit);
            d_current_count_32bit++;
            if ((d_history & 7) == 7)
                enter_LOCKED();
        } else {
            d_history <<= 1;
            log_error_32bit(d_current_count_32bit, v);
            d_current_count_32bit = v + 1;
        }
    } else {
        if (v == d_current_count_32bit) {
            d_current_count_32bit++;
            d_history = (d_history << 1) | 1u;
        } else {
            d_history <<= 1;
            log_error_32bit(d_current_count_32bit, v);
            d_current_count_32bit++;
            // Three zero bits end the lock, so it then takes three fresh matches to lock again.
            if ((d_history & 7) == 0)
                enter_SEARCHING();
        }
    }
    // Counts checked values, so in 32-bit mode it advances once per two items.
    d_offset++;
}

int sx_check_counting_s::check_32bit(int n, const unsigned short* in)
{
    // Guards the read of in[0] below and leaves a waiting high half in place.
    if (n <= 0)
        return n;
    int k = 0;
    // Complete the pair whose high half ended the previous call.
    if (d_have_high_half) {
        // Halves 0x0001 and 0x0002 make 0x00010002, which is 65538. The cast comes before the
        // shift because a half of 0x8000 or more, promoted to int, would overflow.
        check_value_32bit((static_cast<unsigned int>(d_high_half) << 16) | in[0]);
        d_have_high_half = false;
        k = 1;
    }
    // With a half waiting and 4 items, item 0 completes it, items 1 and 2 form a pair and item 3
    // is kept.
    for (; k + 1 < n; k += 2)
        check_value_32bit((static_cast<unsigned int>(in[k]) << 16) | in[k + 1]);
    if (k < n) {
        d_high_half = in[k];
        d_have_high_half = true;
    }
    return n;
}
