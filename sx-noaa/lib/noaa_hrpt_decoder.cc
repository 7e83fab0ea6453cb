/*
 * Picks the fields out of each 11090-word frame by position: word 6 holds frame number and
 * address, word 8 the day, words 9 to 11 the time. work() leaves the current word in d_word, where
 * the process methods read it. Position and fields are members, so a frame may span many calls. No
 * sync is searched for, so the first word received must be word 0 of a frame.
 */
#include "noaa_hrpt_decoder.h"

#include <sx_sptr_magic.h>

#include <cstdio>

namespace {

const int frame_words = 11090;

// Indexed by the four address bits: 15 gives NOAA19, and an address without a name gives its
// number in six digits.
const char* const hrpt_ids[16] = {"000000", "NOAA11", "000002", "NOAA16", "000004", "000005",
                                  "000006", "NOAA15", "000008", "NOAA12", "000010", "NOAA17",
                                  "000012", "NOAA18", "000014", "NOAA19"};

} // namespace

noaa_hrpt_decoder_sptr noaa_make_hrpt_decoder(bool verbose, bool output_files)
{
    return std::dynamic_pointer_cast<noaa_hrpt_decoder>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new noaa_hrpt_decoder(verbose, output_files)));
}

noaa_hrpt_decoder::noaa_hrpt_decoder(bool verbose, bool output_files)
    : sx_sync_block("noaa_hrpt_decoder", sx_make_io_signature(1, 1, sizeof(uint16_t)),
                    sx_make_io_signature(0, 0, 0)),
      d_verbose(verbose), d_output_files(output_files), d_word(0), d_word_num(0), d_frames_seen(0),
      d_current_mfnum(0), d_expected_mfnum(0), d_seq_errors(0), d_address(0), d_day_of_year(0),
      d_milliseconds(0), d_last_time(0)
{
}

noaa_hrpt_decoder::~noaa_hrpt_decoder()
{
    if (d_verbose) {
        fprintf(stderr, "Frames seen:     %10i\n", d_frames_seen);
        fprintf(stderr, "Sequence errors: %10i\n", d_seq_errors);
    }
}

int noaa_hrpt_decoder::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& /*output_items*/)
{
    const uint16_t* in = static_cast<const uint16_t*>(input_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        d_word = in[i] & 0x3FF;
        switch (d_word_num++) {
        case 6:
            process_mfnum();
            process_address();
            break;
        case 8:
            process_day_of_year();
            break;
        case 9:
            process_milli1();
            break;
        case 10:
            process_milli2();
            break;
        case 11:
            process_milli3();
            break;
        default:
            break;
        }
        // d_word_num is already advanced here, so it reaches 11090 right after word 11089, the
        // last. An unfinished frame is therefore not counted.
        if (d_word_num == frame_words) {
            d_word_num = 0;
            d_frames_seen++;
            if (d_verbose)
                fprintf(stderr, "\n");
        }
    }
    return noutput_items;
}

void noaa_hrpt_decoder::process_mfnum()
{
    d_current_mfnum = (d_word >> 7) & 3;
    if (d_verbose)
        fprintf(stderr, "MF:");
    char mark = ' ';
    // The first frame has no predecessor to be compared with, so any number is accepted there.
    if (d_current_mfnum != d_expected_mfnum && d_frames_seen > 0) {
        d_seq_errors++;
        mark = '*';
    }
    if (d_verbose)
        fprintf(stderr, "%c%i  ", mark, d_current_mfnum);
    // Follows the received number, so one jump costs one error: 1 then 3 is an error, and 1 is
    // expected next.
    d_expected_mfnum = d_current_mfnum == 3 ? 1 : d_current_mfnum + 1;
}

void noaa_hrpt_decoder::process_address()
{
    d_address = (d_word >> 3) & 0xF;
    if (d_verbose)
        fprintf(stderr, "SA: %s  ", hrpt_ids[d_address]);
}

void noaa_hrpt_decoder::process_day_of_year()
{
    d_day_of_year = d_word >> 1;
    if (d_verbose)
        fprintf(stderr, "DOY: %3i  ", d_day_of_year);
}

void noaa_hrpt_decoder::process_milli1()
{
    // Assigning clears the previous frame's time; the next two steps only OR bits in. Words 0, 1,
    // 0 give 1 << 10 = 1024.
    d_milliseconds = (d_word & 0x7F) << 20;
}

void noaa_hrpt_decoder::process_milli2()
{
    d_milliseconds |= d_word << 10;
}

void noaa_hrpt_decoder::process_milli3()
{
    d_milliseconds |= d_word;
    if (d_verbose)
        fprintf(stderr, "MS: %8i  DT: %8i", d_milliseconds, d_milliseconds - d_last_time);
    d_last_time = d_milliseconds;
}
