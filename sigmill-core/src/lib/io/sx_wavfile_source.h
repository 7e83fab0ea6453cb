#pragma once
// Source that plays the channels of a PCM WAV file as float streams.

#include <sx_sync_block.h>

#include <cstdio>
#include <memory>
#include <vector>

class sx_polled_reader;
class sx_wavfile_source;
typedef std::shared_ptr<sx_wavfile_source> sx_wavfile_source_sptr;

// Plays the WAV file `filename`, once or, with `repeat` true, in a loop.
// std::runtime_error "can't open file", "is not a valid wav file" or "WAV
// file does not contain any samples".
sx_wavfile_source_sptr sx_make_wavfile_source(const char* filename, bool repeat = false);

// Reads an 8- or 16-bit PCM file and delivers channel c on output c (1 up
// to the file's channel count may be connected; the samples of channels
// without an output are dropped) as floats: 16-bit samples divided by
// 32767, so from -1.0000305 (-32768) to 1.0 (32767); 8-bit ones divided by
// 128 less 1, so from -1.0 (0) to 0.9921875 (255). With repeat it loops back to
// the first sample at the end of the data. On a FIFO, pipe or character
// device a call delivers the frames that have arrived without waiting for
// more, and stopping the graph ends a wait for the first.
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

    float to_float(short sample) const
    {
        return float(sample) / float(d_level_scale) - float(d_level_shift);
    }
    // work on a stream read through d_reader.
    int work_polled(int noutput_items, std::vector<void*>& output_items);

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
    std::unique_ptr<sx_polled_reader> d_reader;
    std::vector<unsigned char> d_frames; // frames read at once through d_reader
};
