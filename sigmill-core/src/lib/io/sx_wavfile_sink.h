#pragma once
// Sink that writes float streams as the channels of a PCM WAV file.

#include <sx_sync_block.h>

#include <cstdio>
#include <mutex>
#include <string>

class sx_wavfile_sink;
typedef std::shared_ptr<sx_wavfile_sink> sx_wavfile_sink_sptr;

// Writes `n_channels` channels at `sample_rate` samples per second (Hz) and
// `bits_per_sample` bits to the file `filename` (created or truncated).
// n_channels 1 to 65535 with a frame of at most 65535 bytes, else
// std::invalid_argument; bits 8 or 16, else std::runtime_error "Invalid bits
// per sample (supports 8 and 16)"; both before any file is made. "can't open
// file" when filename cannot be written.
sx_wavfile_sink_sptr sx_make_wavfile_sink(const char* filename, int n_channels,
                                          unsigned int sample_rate, int bits_per_sample = 16);

// Writes input c as channel c (channels without a connected input get 0),
// scaled from [-1, 1] to the sample range, clipped and rounded half away
// from zero; a NaN is written as 0.0 and an infinity as full scale. open()
// prepares the next file (header written at once with the current rate and
// width) and the next work call switches to it, completing the size fields
// of the file it leaves; once the graph has stopped, the switch is made at
// once. close() completes and closes the current
// file. When the graph stops, the current file is a complete WAV file of
// every sample accepted (it stays open for a restart). Every setter and work
// hold one lock, so a change from another thread never splits a call. A
// write error (a full disk) completes and closes the file and finishes the
// block. A file whose data or header could not all be written when it is
// completed (at a switch, close(), a stop or destruction) is named in one
// line with the reason.
class sx_wavfile_sink : public sx_sync_block {
  public:
    ~sx_wavfile_sink() override;

    // Creates or truncates `filename` as the next file (see the class); false
    // when it cannot be opened, the current file kept.
    bool open(const char* filename);
    // Completes and closes the current file; later samples are dropped.
    void close();
    // The rate `sample_rate` in samples per second (Hz) for the header of
    // the next file opened.
    void set_sample_rate(unsigned int sample_rate);
    // `bits_per_sample`, 8 or 16 (other values are ignored): the width of
    // the next file opened, header and samples alike.
    void set_bits_per_sample(int bits_per_sample);

    bool start() override;
    bool stop() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_wavfile_sink_sptr sx_make_wavfile_sink(const char* filename, int n_channels,
                                                     unsigned int sample_rate, int bits_per_sample);
    sx_wavfile_sink(const char* filename, int n_channels, unsigned int sample_rate,
                    int bits_per_sample);

    // All with d_lock held.
    void do_update();
    void close_wav();
    // Reports a failure of the current file, once per file.
    void report_failure(int error);

    unsigned d_sample_rate;
    int d_channels;
    unsigned d_samples_written;
    int d_sample_width;
    int d_next_sample_width;
    int d_clip_high;
    int d_clip_low;
    int d_level_shift;
    int d_level_scale;
    FILE* d_file;
    std::string d_filename; // of d_file, for reports
    bool d_file_reported;   // a failure of d_file has been reported
    FILE* d_pending_file;
    std::string d_pending_filename;
    int d_pending_sample_width; // the width its header was written with
    bool d_swap_pending;
    // Changes wait for work: from construction and from each start() to the
    // next stop().
    bool d_deferred;
    std::mutex d_lock;
};
