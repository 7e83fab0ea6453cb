#include "pager_flex_parse.h"

#include "flex_modes.h"

#include <sx_sptr_magic.h>

#include <cstdint>
#include <iomanip>

namespace {

const char separator = static_cast<char>(0x80);

bool empty_word(int w)
{
    return w == 0 || w == 0x1FFFFF;
}

// Where a page's header and message words are: with a long address the
// header is the second vector word (j + 1) and the message words run from
// mw1 to end - 1; otherwise the header is word mw1, followed by mw1 + 1 to end.
struct message_span {
    int header;
    int first;
    int last;
};

message_span span_of(const int* words, bool laddr, int mw1, int end, int j)
{
    if (laddr)
        return {words[j + 1], mw1, end - 1};
    return {words[mw1], mw1 + 1, end};
}

} // namespace

pager_flex_parse_sptr pager_make_flex_parse(sx_msg_queue_sptr queue, float freq)
{
    return std::dynamic_pointer_cast<pager_flex_parse>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new pager_flex_parse(queue, freq)));
}

pager_flex_parse::pager_flex_parse(sx_msg_queue_sptr queue, float freq)
    : sx_sync_block("flex_parse", sx_make_io_signature(1, 1, sizeof(int)),
                    sx_make_io_signature(0, 0, 0)),
      d_queue(queue), d_count(0), d_datawords{}, d_type(0), d_capcode(0), d_laddr(false),
      d_freq(freq)
{
}

int pager_flex_parse::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& /*output_items*/)
{
    const int* in = static_cast<const int*>(input_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        d_datawords[d_count++] = in[i];
        if (d_count == frame_words) {
            parse_data();
            d_count = 0;
        }
    }
    return noutput_items;
}

void pager_flex_parse::parse_capcode(int aw1, int aw2)
{
    d_laddr = aw1 < 0x8001 || aw1 > 0x1E0000;
    if (!d_laddr) {
        d_capcode = aw1 - 0x8000;
        return;
    }
    // Modulo 2^32, then read as two's complement: large results are negative.
    uint32_t u = static_cast<uint32_t>(aw1) - static_cast<uint32_t>(aw2) * 0x8000u + 0x1F1000u;
    d_capcode = u <= 0x7FFFFFFFu ? static_cast<int>(u) : -static_cast<int>(~u) - 1;
}

void pager_flex_parse::parse_data()
{
    int biw = d_datawords[0];
    if (empty_word(biw))
        return;
    int aoffset = ((biw >> 8) & 3) + 1;
    int voffset = (biw >> 10) & 0x3F;
    if (voffset <= aoffset)
        return;

    for (int i = aoffset; i < voffset; i++) {
        if (empty_word(d_datawords[i]))
            continue;
        parse_capcode(d_datawords[i], d_datawords[i + 1]);
        int next = d_laddr ? i + 1 : i;
        if (d_capcode < 0) {
            i = next;
            continue;
        }
        int j = voffset + i - aoffset;
        // The vector word, and for a long address the word after it, must
        // lie in this frame; a page whose vector does not is skipped.
        if (j >= frame_words || (d_laddr && j + 1 >= frame_words)) {
            i = next;
            continue;
        }
        int vw = d_datawords[j];
        d_type = (vw >> 4) & 7;
        int mw1 = (vw >> 7) & 0x7F;
        bool numeric = d_type == 3 || d_type == 4 || d_type == 7;
        int len = numeric ? (vw >> 14) & 7 : (vw >> 14) & 0x7F;
        int mw2 = mw1 + len;
        if (mw1 == 0 && mw2 == 0) {
            i = next;
            continue;
        }
        if (d_type == 2) {
            mw1 = mw2 = 0;
        } else if (mw1 > frame_words - 1 || mw2 > frame_words - 1) {
            i = next;
            continue;
        }

        d_payload.str("");
        d_payload << std::showpoint << std::setprecision(6) << std::setw(7) << std::right
                  << d_freq / 1e6 << separator << std::setw(10) << d_capcode << separator
                  << flex_page_desc[d_type] << separator;
        switch (d_type) {
        case 0:
        case 5:
            parse_alphanumeric(mw1, mw2 - 1, j);
            break;
        case 3:
        case 4:
        case 7:
            parse_numeric(mw1, mw2, j);
            break;
        case 2:
            parse_tone_only();
            break;
        default:
            parse_unknown(mw1, mw2);
            break;
        }
        d_queue->handle(sx_make_message_from_string(d_payload.str(), 0, 0.0, 0.0));
        i = next;
    }
}

void pager_flex_parse::parse_alphanumeric(int mw1, int mw2, int j)
{
    message_span m = span_of(d_datawords, d_laddr, mw1, mw2, j);
    int frag = (m.header >> 11) & 3;
    for (int i = m.first; i <= m.last; i++) {
        int dw = d_datawords[i];
        for (int shift = 0; shift <= 14; shift += 7) {
            char ch = static_cast<char>((dw >> shift) & 0x7F);
            if (shift == 0 && i == m.first && frag == 3)
                continue;
            if (ch != 3)
                d_payload << ch;
        }
    }
}

void pager_flex_parse::parse_numeric(int mw1, int mw2, int j)
{
    message_span m = span_of(d_datawords, d_laddr, mw1, mw2, j);
    int needed = d_type == 7 ? 14 : 6; // bits until the first digit is complete
    int digit = 0;
    auto take = [&](int w) {
        for (int b = 0; b < 21; b++) {
            digit = (digit >> 1) | (((w >> b) & 1) << 3);
            if (--needed == 0) {
                if (digit != 12)
                    d_payload << flex_bcd[digit];
                needed = 4;
            }
        }
    };
    take(m.header);
    for (int i = m.first; i <= m.last; i++)
        take(d_datawords[i]);
}

void pager_flex_parse::parse_tone_only() {}

void pager_flex_parse::parse_unknown(int /*mw1*/, int /*mw2*/) {}
