#include "sx_wavfile_sink.h"

#include <file_open.h>
#include <sx_sptr_magic.h>
#include <sxi_wavfile.h>

#include <boost/math/special_functions/round.hpp>

#include <cerrno>
#include <cmath>
#include <stdexcept>

namespace {

// The header's channel field and block align are 16 bits wide.
const int max_frame_bytes = 65535;

// Completes the header where the stream can seek (one that cannot, a pipe,
// keeps its header); 0, or the error that lost data.
int complete_header(FILE* fp, unsigned int byte_count)
{
    errno = 0;
    if (sxi_wavheader_complete(fp, byte_count))
        return 0;
    if (errno == ESPIPE && !ferror(fp))
        return 0;
    return errno ? errno : EIO;
}

int checked_channels(int n_channels)
{
    if (n_channels < 1 || n_channels > max_frame_bytes)
        throw std::invalid_argument("sx_wavfile_sink: channel count must be 1 to 65535");
    return n_channels;
}

bool frame_fits(int n_channels, int sample_width)
{
    return long(n_channels) * sample_width <= max_frame_bytes;
}

} // namespace

sx_wavfile_sink_sptr sx_make_wavfile_sink(const char* filename, int n_channels,
                                          unsigned int sample_rate, int bits_per_sample)
{
    return std::dynamic_pointer_cast<sx_wavfile_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_wavfile_sink(filename, n_channels, sample_rate, bits_per_sample)));
}

sx_wavfile_sink::sx_wavfile_sink(const char* filename, int n_channels, unsigned int sample_rate,
                                 int bits_per_sample)
    : sx_sync_block("wavfile_sink",
                    sx_make_io_signature(1, checked_channels(n_channels), sizeof(float)),
                    sx_make_io_signature(0, 0, 0)),
      d_sample_rate(sample_rate), d_channels(n_channels), d_samples_written(0), d_sample_width(2),
      d_next_sample_width(2), d_clip_high(32767), d_clip_low(-32768), d_level_shift(0),
      d_level_scale(32767), d_file(nullptr), d_file_reported(false), d_pending_file(nullptr),
      d_pending_sample_width(2), d_swap_pending(false), d_deferred(true)
{
    if (bits_per_sample != 8 && bits_per_sample != 16)
        throw std::runtime_error("Invalid bits per sample (supports 8 and 16)");
    if (!frame_fits(n_channels, bits_per_sample / 8))
        throw std::invalid_argument(
            "sx_wavfile_sink: channels times bytes per sample must be at most 65535");
    d_sample_width = d_next_sample_width = bits_per_sample / 8;
    if (!open(filename))
        throw std::runtime_error("can't open file");
}

sx_wavfile_sink::~sx_wavfile_sink()
{
    std::lock_guard<std::mutex> guard(d_lock);
    if (d_pending_file) {
        sx_close_output_reporting(d_pending_file, d_pending_filename);
        d_pending_file = nullptr;
    }
    if (d_file)
        close_wav();
}

bool sx_wavfile_sink::open(const char* filename)
{
    std::lock_guard<std::mutex> guard(d_lock);
    int fd = sx_create_output_fd(filename);
    if (fd < 0)
        return false;
    if (d_pending_file) {
        // It keeps its header with sizes 0.
        sx_close_output_reporting(d_pending_file, d_pending_filename);
        d_pending_file = nullptr;
    }
    d_pending_file = sx_output_stream(fd, filename, "wb");
    if (!d_pending_file)
        return false;
    d_pending_filename = filename;
    d_swap_pending = true;
    d_pending_sample_width = d_next_sample_width;
    if (!sxi_wavheader_write(d_pending_file, d_sample_rate, d_channels, d_next_sample_width)) {
        const char* text = "[sx_wavfile_sink] could not write to WAV file";
        fprintf(stderr, "%s\n", text);
        fclose(d_pending_file); // the pending swap leaves the sink without a file
        d_pending_file = nullptr;
        throw std::runtime_error(text);
    }
    if (!d_deferred)
        do_update();
    return true;
}

void sx_wavfile_sink::close_wav()
{
    // Closing writes what the stream still buffers: on a full disk a short
    // recording is lost only here.
    int error = complete_header(d_file, d_samples_written * unsigned(d_sample_width));
    const int closed = sx_close_output(d_file);
    d_file = nullptr;
    report_failure(error != 0 ? error : closed);
}

void sx_wavfile_sink::report_failure(int error)
{
    if (error == 0 || d_file_reported)
        return;
    sx_report_output_error(d_filename, error);
    d_file_reported = true;
}

void sx_wavfile_sink::close()
{
    std::lock_guard<std::mutex> guard(d_lock);
    if (d_file)
        close_wav();
}

void sx_wavfile_sink::set_sample_rate(unsigned int sample_rate)
{
    std::lock_guard<std::mutex> guard(d_lock);
    d_sample_rate = sample_rate;
}

void sx_wavfile_sink::set_bits_per_sample(int bits_per_sample)
{
    std::lock_guard<std::mutex> guard(d_lock);
    if ((bits_per_sample == 8 || bits_per_sample == 16) &&
        frame_fits(d_channels, bits_per_sample / 8))
        d_next_sample_width = bits_per_sample / 8;
}

bool sx_wavfile_sink::start()
{
    std::lock_guard<std::mutex> guard(d_lock);
    d_deferred = true;
    return sx_sync_block::start();
}

bool sx_wavfile_sink::stop()
{
    std::lock_guard<std::mutex> guard(d_lock);
    d_deferred = false;
    do_update();
    // The size fields as they stand make the file readable now; writing
    // goes on at its end after a restart. A stream that cannot seek (a
    // pipe) keeps its header, as at close.
    if (d_file) {
        int error = complete_header(d_file, d_samples_written * unsigned(d_sample_width));
        fseek(d_file, 0, SEEK_END);
        const int flushed = sx_flush_output(d_file);
        report_failure(error != 0 ? error : flushed);
    }
    return sx_sync_block::stop();
}

void sx_wavfile_sink::do_update()
{
    if (!d_swap_pending)
        return;
    if (d_file)
        close_wav();
    d_file = d_pending_file;
    d_filename = d_pending_filename;
    d_file_reported = false;
    d_pending_file = nullptr;
    d_samples_written = 0;
    // The samples take the width the header was written with: a width set
    // between open and the swap belongs to the file after.
    d_sample_width = d_pending_sample_width;
    if (d_sample_width == 1) {
        d_clip_high = 255;
        d_clip_low = 0;
        d_level_shift = 1;
        d_level_scale = 127;
    } else {
        d_clip_high = 32767;
        d_clip_low = -32768;
        d_level_shift = 0;
        d_level_scale = 32767;
    }
    d_swap_pending = false;
}

int sx_wavfile_sink::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>&)
{
    std::lock_guard<std::mutex> guard(d_lock);
    do_update();
    if (!d_file)
        return noutput_items; // no output: accepted and dropped

    const int n_in = int(input_items.size());
    for (int i = 0; i < noutput_items; i++) {
        for (int c = 0; c < d_channels; c++) {
            short sample = 0;
            if (c < n_in) {
                float x = static_cast<const float*>(input_items[c])[i];
                if (std::isnan(x))
                    x = 0.0f; // silence; infinities clip to full scale below
                float y = (x + float(d_level_shift)) * float(d_level_scale);
                if (y > float(d_clip_high))
                    y = float(d_clip_high);
                else if (y < float(d_clip_low))
                    y = float(d_clip_low);
                sample = short(boost::math::iround(y));
            }
            sxi_wav_write_sample(d_file, sample, d_sample_width);
            if (feof(d_file) || ferror(d_file)) {
                if (!d_file_reported) // a stop may have reported it already
                    fputs("[sx_wavfile_sink] file i/o error\n", stderr);
                d_file_reported = true;
                close_wav();
                return SX_WORK_FINISHED;
            }
            d_samples_written++;
        }
    }
    return noutput_items;
}
