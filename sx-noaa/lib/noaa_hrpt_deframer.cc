/*
 * Turns half-bit decisions into frames with a two-state machine: idle shifts bits through a 60-bit
 * sync comparison, synced packs a fixed number of 10-bit words and then goes idle again. Half-bit
 * timing, partial word and unwritten sync words are members, so a call may stop at any item and
 * the next one resumes there.
 */
#include "noaa_hrpt_deframer.h"

#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

enum { ST_IDLE = 0, ST_SYNCED = 1 };

const uint64_t sync_pattern = 0xA116FD719D83C95ULL; // the six words, 10 bits each
// The shifter holds 64 bits; the mask drops the four oldest before the comparison.
const uint64_t sync_mask = (uint64_t(1) << 60) - 1;
const uint16_t sync_words[6] = {644, 367, 860, 413, 527, 149};
const int frame_words = 11090;

} // namespace

noaa_hrpt_deframer_sptr noaa_make_hrpt_deframer()
{
    return std::dynamic_pointer_cast<noaa_hrpt_deframer>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new noaa_hrpt_deframer()));
}

noaa_hrpt_deframer::noaa_hrpt_deframer()
    : sx_block("noaa_hrpt_deframer", sx_make_io_signature(1, 1, sizeof(unsigned char)),
               sx_make_io_signature(1, 1, sizeof(uint16_t))),
      d_state(ST_IDLE), d_mid_bit(true), d_last_half(0), d_bits_to_go(0), d_words_to_go(0),
      d_shifter(0), d_word(0), d_sync_pending(0)
{
    set_output_multiple(6);
    enter_idle();
}

void noaa_hrpt_deframer::enter_idle()
{
    // The half-bit timing is left alone, so the search for the next sync starts on the bit
    // boundaries of the frame just ended.
    d_state = ST_IDLE;
}

void noaa_hrpt_deframer::enter_synced()
{
    d_state = ST_SYNCED;
    d_bits_to_go = 10;
    // The six sync words were already received during the search, which leaves 11090 - 6 = 11084
    // to collect.
    d_words_to_go = frame_words - 6;
    d_word = 0;
}

int noaa_hrpt_deframer::general_work(int noutput_items, std::vector<int>& ninput_items,
                                     std::vector<const void*>& input_items,
                                     std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    uint16_t* out = static_cast<uint16_t*>(output_items[0]);
    int i = 0;
    int n = 0;
    while (n < noutput_items) {
        // Sync words held back by the previous item (or call) go first.
        while (d_sync_pending > 0 && n < noutput_items)
            out[n++] = sync_words[6 - d_sync_pending--];
        // Leaving before an item is read ensures room for the one data word that the rest of the
        // pass may write.
        if (d_sync_pending > 0 || n >= noutput_items || i >= ninput_items[0])
            break;

        unsigned char h = in[i++];
        unsigned char p = d_last_half;
        d_last_half = h;
        if (!d_mid_bit) {
            d_mid_bit = true;
            continue;
        }
        if (d_state == ST_IDLE && h == p)
            continue; // no mid-bit transition: h is the first half of the next bit

        switch (d_state) {
        case ST_IDLE:
            d_shifter = (d_shifter << 1) | h;
            if ((d_shifter & sync_mask) == sync_pattern) {
                // The words are written at the top of the next pass or call, ahead of any data
                // word of this frame.
                d_sync_pending = 6;
                enter_synced();
            }
            break;
        case ST_SYNCED:
            d_word = static_cast<uint16_t>((d_word << 1) | h);
            if (--d_bits_to_go == 0) {
                out[n++] = d_word;
                d_word = 0;
                d_bits_to_go = 10;
                if (--d_words_to_go == 0)
                    enter_idle();
            }
            break;
        default:
            throw std::runtime_error("noaa_hrpt_deframer: bad state\n");
        }
        d_mid_bit = false;
    }
    // Items read are consumed even when no word came out, since their effect is already held in
    // the members.
    consume_each(i);
    return n;
}
