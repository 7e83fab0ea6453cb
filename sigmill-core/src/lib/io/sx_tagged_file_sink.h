#pragma once
// Sink that writes each tagged burst of its stream to a file of its own.

#include <sx_sync_block.h>

#include <pmt.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class sx_tagged_file_sink;
typedef std::shared_ptr<sx_tagged_file_sink> sx_tagged_file_sink_sptr;

// Writes bursts of items of `itemsize` bytes sampled at `samp_rate` items
// per second (Hz), the rate at which burst start times move on; it has no
// output.
sx_tagged_file_sink_sptr sx_make_tagged_file_sink(size_t itemsize, double samp_rate);

// A "burst" tag with value true starts a burst at its item, one with value
// false ends it before its item; items outside bursts are dropped. Each
// burst goes to "file<n>_<start time, 8 decimals>.dat" in the working
// directory, n counting from 0. The start time is that of the newest
// "time" tag (whole seconds, fractional seconds) since the previous burst
// start, moved on at the sample rate to the burst's first item; without
// one, the previous start time moved on likewise. A file that cannot be
// made prints one line naming it and finishes the block. A burst still open
// when the graph stops stays open (a restarted graph goes on writing it),
// with every item accepted so far in its file. A burst file that could not
// take all its items (a full disk) is named in one line with the reason
// when it is closed, or already when the graph stops; later bursts go on.
class sx_tagged_file_sink : public sx_sync_block {
  public:
    ~sx_tagged_file_sink() override;

    bool stop() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_tagged_file_sink_sptr sx_make_tagged_file_sink(size_t itemsize, double samp_rate);
    sx_tagged_file_sink(size_t itemsize, double samp_rate);

    void write_run(const char* in, int first, int end);
    // Opens the next burst file for a burst starting at offset; false after
    // the report when it cannot be made.
    bool start_burst(uint64_t offset);
    // Closes the burst file, reporting it when some of its items were lost.
    void end_burst();
    // Notes the first failure on the burst file; reports it at once when
    // asked (the graph stops with the file open).
    void note_failure(int error, bool report_now);

    size_t d_itemsize;
    int d_state; // 0 outside a burst, 1 inside
    FILE* d_file;
    int d_file_count;
    double d_sample_rate;
    uint64_t d_last_burst_offset;
    double d_burst_time;
    std::string d_file_name; // of d_file, for reports
    int d_file_error;        // first failure on d_file (an errno), else 0
    bool d_file_reported;    // d_file_error has been reported
    // The newest "time" tag passed so far, kept because the input buffer
    // may have dropped it by the time a later burst starts.
    bool d_have_time;
    uint64_t d_time_offset;
    pmt::pmt_handle d_time_value;
};
