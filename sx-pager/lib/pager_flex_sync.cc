#include "pager_flex_sync.h"

#include "flex_modes.h"
#include "pageri_bch3221.h"
#include "pageri_util.h"

#include <sx_count_bits.h>
#include <sx_sptr_magic.h>

#include <cstdio>

namespace {

const uint32_t flex_marker = 0xA6C6AAAA;
const int sync_phases = 10; // samples per symbol of the 1600-baud sync

} // namespace

pager_flex_sync_sptr pager_make_flex_sync()
{
    return std::dynamic_pointer_cast<pager_flex_sync>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new pager_flex_sync()));
}

pager_flex_sync::pager_flex_sync()
    : sx_block("flex_sync", sx_make_io_signature(1, 1, sizeof(unsigned char)),
               sx_make_io_signature(4, 4, sizeof(unsigned char))),
      d_fiw(0), d_fiw_checksum(0), d_fiw_cycle(0), d_fiw_frame(0), d_fiw_fix(0), d_phase_a(nullptr),
      d_phase_b(nullptr), d_phase_c(nullptr), d_phase_d(nullptr), d_sync_regs(sync_phases, 0)
{
    enter_idle();
}

void pager_flex_sync::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    for (int& n : ninput_items_required)
        n = noutput_items * d_spb;
}

int pager_flex_sync::index_avg(int start, int end)
{
    if (start < end)
        return (start + end) / 2;
    return (d_spb / 2 + (start + end) / 2) % d_spb;
}

bool pager_flex_sync::test_sync(unsigned char sym)
{
    uint64_t& reg = d_sync_regs[d_index];
    reg = (reg << 1) | (sym < 2 ? 1 : 0);

    uint32_t marker = static_cast<uint32_t>(reg >> 16);
    if (sx_count_bits32(marker ^ flex_marker) > 3)
        return false;

    uint32_t code = (static_cast<uint32_t>(reg >> 48) << 16) | static_cast<uint32_t>(reg & 0xFFFF);
    for (int m = 0; m < num_flex_modes; m++) {
        if (sx_count_bits32(code ^ flex_modes[m].sync) <= 3) {
            d_mode = m;
            return true;
        }
    }
    if ((code & 0xFFFF) == (~code >> 16))
        fprintf(stderr, "Unknown sync code detected: %08X\n", code);
    return false;
}

void pager_flex_sync::enter_idle()
{
    d_state = ST_IDLE;
    d_index = 0;
    d_start = 0;
    d_center = 0;
    d_end = 0;
    d_count = 0;
    d_mode = 0;
    d_bit_a = d_bit_b = d_bit_c = d_bit_d = 0;
    d_phase_toggle = false;
    d_baud = 1600;
    d_levels = 2;
    d_spb = 16000 / d_baud;
    fflush(stdout);
}

void pager_flex_sync::enter_syncing()
{
    d_state = ST_SYNCING;
    d_start = d_index;
}

void pager_flex_sync::enter_sync1()
{
    d_state = ST_SYNC1;
    d_end = d_index;
    d_center = index_avg(d_start, d_end);
    d_count = 0;
}

void pager_flex_sync::enter_sync2()
{
    d_state = ST_SYNC2;
    d_count = 0;
    d_baud = flex_modes[d_mode].baud;
    d_levels = flex_modes[d_mode].levels;
    d_spb = 16000 / d_baud;
    if (d_baud == 3200) {
        // Re-time onto the half-length symbols: the next centre comes two
        // samples later, and that sample still belongs to the last 1600-baud
        // bit, hence the extra count.
        d_index = d_index / 2 - d_spb / 2;
        d_center = d_center / 2;
        d_count = -1;
    }
}

void pager_flex_sync::enter_data()
{
    d_state = ST_DATA;
    d_count = 0;
}

void pager_flex_sync::parse_fiw()
{
    uint32_t fiw = static_cast<uint32_t>(d_fiw);
    d_fiw_checksum = pageri_reverse_bits8((fiw >> 24) & 0xF0);
    d_fiw_cycle = pageri_reverse_bits8((fiw >> 20) & 0xF0);
    d_fiw_frame = pageri_reverse_bits8((fiw >> 16) & 0xFE);
    d_fiw_fix = (fiw >> 11) & 0x3F;
}

int pager_flex_sync::output_symbol(unsigned char sym)
{
    unsigned char h = sym < 2 ? 1 : 0;
    unsigned char l = (sym == 0 || sym == 3) ? 1 : 0;

    if (d_baud == 3200 && !d_phase_toggle) {
        d_bit_a = h;
        if (d_levels == 4)
            d_bit_b = l;
        d_phase_toggle = true;
        return 0;
    }
    if (d_baud == 3200) {
        d_bit_c = h;
        if (d_levels == 4)
            d_bit_d = l;
        d_phase_toggle = false;
    } else {
        d_bit_a = h;
        if (d_levels == 4)
            d_bit_b = l;
    }
    *d_phase_a++ = d_bit_a;
    *d_phase_b++ = d_bit_b;
    *d_phase_c++ = d_bit_c;
    *d_phase_d++ = d_bit_d;
    return 1;
}

int pager_flex_sync::general_work(int noutput_items, std::vector<int>& ninput_items,
                                  std::vector<const void*>& input_items,
                                  std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    d_phase_a = static_cast<unsigned char*>(output_items[0]);
    d_phase_b = static_cast<unsigned char*>(output_items[1]);
    d_phase_c = static_cast<unsigned char*>(output_items[2]);
    d_phase_d = static_cast<unsigned char*>(output_items[3]);

    int i = 0;
    int n = 0;
    while (i < ninput_items[0] && n < noutput_items) {
        d_index = (d_index + 1) % d_spb;
        unsigned char sym = in[i++];

        switch (d_state) {
        case ST_IDLE:
            if (test_sync(sym))
                enter_syncing();
            break;
        case ST_SYNCING:
            if (!test_sync(sym))
                enter_sync1();
            break;
        case ST_SYNC1:
            if (d_index == d_center) {
                d_fiw =
                    static_cast<int32_t>((static_cast<uint32_t>(d_fiw) << 1) | (sym > 1 ? 1 : 0));
                if (++d_count == 48) {
                    int word = d_fiw;
                    pageri_bch3221(word);
                    d_fiw = word;
                    parse_fiw();
                    enter_sync2();
                }
            }
            break;
        case ST_SYNC2:
            if (d_index == d_center && ++d_count == d_baud / 40)
                enter_data();
            break;
        case ST_DATA:
            if (d_index == d_center) {
                n += output_symbol(sym);
                if (++d_count == d_baud * 1760 / 1000)
                    enter_idle();
            }
            break;
        default:
            break;
        }
    }
    consume_each(i);
    return n;
}
