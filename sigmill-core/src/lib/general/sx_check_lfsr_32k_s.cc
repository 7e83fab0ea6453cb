/*
 * Checks 16-bit words against a cyclic reference table and keeps a running score. work first looks
 * for the table's first three words in a row, in MATCH0 to MATCH2, then compares word by word in
 * LOCKED until three misses in a row send it back to searching. It counts in plain members, which
 * publish copies to the d_shown values at the end of a call.
 */
#include "sx_check_lfsr_32k_s.h"

#include <sx_sptr_magic.h>

#include <cstdio>

sx_check_lfsr_32k_s_sptr sx_make_check_lfsr_32k_s()
{
    return std::dynamic_pointer_cast<sx_check_lfsr_32k_s>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_check_lfsr_32k_s()));
}

sx_check_lfsr_32k_s::sx_check_lfsr_32k_s()
    : sx_sync_block("sx_check_lfsr_32k", sx_make_io_signature(1, 1, sizeof(short)),
                    sx_make_io_signature(0, 0, 0)),
      d_state(SEARCHING), d_history(0), d_ntotal(0), d_nright(0), d_runlength(0), d_index(0),
      d_buffer(sigmill::detail::lfsr_32k_table()), d_shown_total(0), d_shown_right(0),
      d_shown_runlength(0), d_shown_history(0)
{
    enter_SEARCHING();
}

void sx_check_lfsr_32k_s::enter_SEARCHING()
{
    d_state = SEARCHING;
    d_runlength = 0;
    d_history <<= 3;
    d_index = 0;
    enter_MATCH0();
}

void sx_check_lfsr_32k_s::enter_LOCKED()
{
    d_state = LOCKED;
    // The three words that led here are credited together, since the MATCH states count nothing as
    // right; the next word due is entry 3.
    d_history = (d_history << 3) | 0x7;
    d_nright += 3;
    d_runlength += 3;
    d_index = 3;
}

void sx_check_lfsr_32k_s::publish()
{
    // Each store is atomic by itself but relaxed, so a reader on another thread may see a new
    // total beside an old right count.
    d_shown_total.store(long(d_ntotal), std::memory_order_relaxed);
    d_shown_right.store(long(d_nright), std::memory_order_relaxed);
    d_shown_runlength.store(long(d_runlength), std::memory_order_relaxed);
    d_shown_history.store(long(d_history), std::memory_order_relaxed);
}

int sx_check_lfsr_32k_s::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>&)
{
    const uint16_t* in = static_cast<const uint16_t*>(input_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        const uint16_t w = in[i];
        switch (d_state) {
        case MATCH0:
            if (w == d_buffer[0])
                enter_MATCH1();
            break;
        case MATCH1:
            if (w == d_buffer[1])
                enter_MATCH2();
            else
                enter_MATCH0();
            break;
        case MATCH2:
            if (w == d_buffer[2])
                enter_LOCKED();
            else
                enter_MATCH0();
            break;
        case LOCKED: {
            const uint16_t expected = d_buffer[size_t(d_index)];
            // The index moves on before the comparison and whatever its result, so one wrong word
            // does not put later ones out of step.
            if (++d_index >= sigmill::detail::lfsr_32k_table_size)
                d_index = 0;
            if (w == expected) {
                d_history = (d_history << 1) | 0x1;
                d_nright++;
                d_runlength++;
            } else {
                d_runlength = 0;
                d_history <<= 1;
                log_error(expected, w);
                // From 111, three misses shift the low bits to 110, 100 and 000, and only the last
                // ends the lock.
                if ((d_history & 0x7) == 0)
                    enter_SEARCHING();
            }
            break;
        }
        default:
            // Cannot happen between words; end the block rather than the process.
            fprintf(stderr, "sx_check_lfsr_32k: internal state error %d\n", d_state);
            publish();
            return SX_WORK_FINISHED;
        }
        d_ntotal++;
    }
    publish();
    return noutput_items;
}
