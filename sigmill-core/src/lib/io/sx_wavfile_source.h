#pragma once
// Source that plays the channels of a PCM WAV file as float streams.

#include <sx_sync_block.h>

#include <cstdio>

class sx_wavfile_source;
typedef std::shared_ptr<sx_wavfile_source> sx_wavfile_source_sptr;

// std::runtime_error "can't open file", "is not a valid wav file" or "WAV
// file does not contain any samples".
sx_wavfile_source_sptr sx_make_wavfile_source(const char* filename, bool repeat = false);

// Reads an 8- or 16-bit PCM file and delivers channel c on output c (1 up
// to the file's channel count may be connected; the samples of channels
// without an output are dropped), scaled to [-1, 1]: 16-bit samples divided
// by 32767, 8-bit ones divided by 128 less 1. With repeat it loops back to
// the first sample at the end of the data.
class sx_wavfile_source : public sx_sync_block {
  public:
    ~sx_wavfile_source() override;

    unsigned int sample_rate() const { return d_sample_rate; }
    int bits_per_sample() const { return d_sample_width * 8; }
    int channels() const { return d_channels; }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_wavfile_source_sptr sx_make_wavfile_source(const char* filename, bool repeat);
    sx_wavfile_source(const char* filename, bool repeat);

    FILE* d_file;
    bool d_repeat;
    unsigned d_sample_rate;
    int d_channels;
    int d_sample_width;
    int d_data_start;
    unsigned d_frame_count;
    unsigned d_frame_index;
    int d_level_shift;
    int d_level_scale;
    bool d_finished; // a failed rewind was reported
};
