#pragma once
// HRPT decoder: minor frame numbers, spacecraft and time codes.

#include <sx_sync_block.h>

#include <cstdint>

class noaa_hrpt_decoder;
typedef std::shared_ptr<noaa_hrpt_decoder> noaa_hrpt_decoder_sptr;

noaa_hrpt_decoder_sptr noaa_make_hrpt_decoder(bool verbose, bool output_files);

// Reads the deframer's minor frames (11090 words each, from the first sync
// word on) and decodes each frame's number, spacecraft address, day of year
// and time of day from its one input of 16-bit words; it has no output.
// With `verbose` true it writes one line per frame and, when destroyed, the
// frames seen and the sequence errors to the standard error stream;
// otherwise it writes nothing. `output_files` is kept but has no effect:
// the decoder writes no files.
class noaa_hrpt_decoder : public sx_sync_block {
  public:
    ~noaa_hrpt_decoder() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend noaa_hrpt_decoder_sptr noaa_make_hrpt_decoder(bool verbose, bool output_files);
    noaa_hrpt_decoder(bool verbose, bool output_files);

    void process_mfnum();
    void process_address();
    void process_day_of_year();
    void process_milli1();
    void process_milli2();
    void process_milli3();

    bool d_verbose;
    // Stored as given; no behaviour depends on it.
    [[maybe_unused]] bool d_output_files;
    uint16_t d_word;
    int d_word_num;
    int d_frames_seen;
    int d_current_mfnum;
    int d_expected_mfnum;
    int d_seq_errors;
    int d_address;
    int d_day_of_year;
    int d_milliseconds;
    int d_last_time;
};
