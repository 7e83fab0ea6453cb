/*
 * Turns the interleaved frames of a PCM WAV file into float streams, one per channel. The
 * constructor parses the header, which fixes the sample scale, the number of outputs and the place
 * to rewind to. After that work reads sample by sample through stdio, or hands the call to
 * work_polled when the reader is active. Both paths count frames in d_frame_index against the
 * header's frame count and reset it when they loop.
 */
#include "sx_wavfile_source.h"

#include <file_open.h>
#include <polled_reader.h>
#include <sx_sptr_magic.h>
#include <sxi_wavfile.h>
#include <wav_sample.h>

#include <algorithm>
#include <stdexcept>

sx_wavfile_source_sptr sx_make_wavfile_source(const char* filename, bool repeat)
{
    return std::dynamic_pointer_cast<sx_wavfile_source>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_wavfile_source(filename, repeat)));
}

sx_wavfile_source::sx_wavfile_source(const char* filename, bool repeat)
    : sx_sync_block("wavfile_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 2, sizeof(float))),
      d_file(nullptr), d_repeat(repeat), d_sample_rate(1), d_channels(1), d_sample_width(2),
      d_data_start(0), d_frame_count(0), d_frame_index(0), d_level_shift(0), d_level_scale(1),
      d_finished(false)
{
    d_file = sx_open_input_stream(filename);
    if (!sxi_wavheader_parse(d_file, d_sample_rate, d_channels, d_sample_width, d_data_start,
                             d_frame_count)) {
        // The destructor does not run when a constructor throws, so the stream has to be closed
        // here.
        fclose(d_file);
        throw std::runtime_error("is not a valid wav file");
    }
    if (d_frame_count == 0) {
        fclose(d_file);
        throw std::runtime_error("WAV file does not contain any samples");
    }
    // to_float divides by the scale, then subtracts the shift: the byte 192 becomes 192 / 128 - 1
    // = 0.5, while 16-bit samples are already centred on 0 and need no shift.
    if (d_sample_width == 1) {
        d_level_scale = 128;
        d_level_shift = 1;
    } else {
        d_level_scale = 32767;
        d_level_shift = 0;
    }
    // The base class was given a provisional limit of two outputs, because the channel count is
    // known only after the header.
    set_output_signature(sx_make_io_signature(1, d_channels, sizeof(float)));
    // After the header: it is read with waits like any file's.
    d_reader.reset(new sx_polled_reader(d_file, size_t(d_channels) * size_t(d_sample_width)));
}

sx_wavfile_source::~sx_wavfile_source()
{
    fclose(d_file);
}

int sx_wavfile_source::work(int noutput_items, std::vector<const void*>&,
                            std::vector<void*>& output_items)
{
    if (d_finished)
        return SX_WORK_FINISHED;
    if (d_reader->active())
        return work_polled(noutput_items, output_items);
    const int n_out = int(output_items.size());
    for (int i = 0; i < noutput_items; i++) {
        if (d_frame_index >= d_frame_count) {
            // Frames already produced are returned first; the next call arrives here with i at 0
            // and finishes.
            if (!d_repeat)
                return i > 0 ? i : SX_WORK_FINISHED;
            if (fseek(d_file, d_data_start, SEEK_SET) != 0) {
                fputs("[sx_wavfile_source] fseek failed\n", stderr);
                d_finished = true;
                return i > 0 ? i : SX_WORK_FINISHED;
            }
            d_frame_index = 0;
        }

        // Channels without an output are read too, since skipping one would shift the later
        // samples onto the wrong channels.
        for (int c = 0; c < d_channels; c++) {
            short sample = sxi_wav_read_sample(d_file, d_sample_width);
            if (c < n_out)
                static_cast<float*>(output_items[c])[i] = to_float(sample);
        }
        d_frame_index++;

        // A failed read yields 0, the same as silence, so only the stream flags reveal it.
        // Returning i leaves out frame i.
        if (feof(d_file) || ferror(d_file)) {
            if (i > 0)
                return i; // the frame just read is incomplete
            fputs("[sx_wavfile_source] WAV file has corrupted header or i/o error\n", stderr);
            return SX_WORK_FINISHED;
        }
    }
    return noutput_items;
}

int sx_wavfile_source::work_polled(int noutput_items, std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return 0;
    if (d_frame_index >= d_frame_count) {
        if (!d_repeat)
            return SX_WORK_FINISHED;
        if (fseek(d_file, d_data_start, SEEK_SET) != 0) {
            fputs("[sx_wavfile_source] fseek failed\n", stderr);
            d_finished = true;
            return SX_WORK_FINISHED;
        }
        d_reader->discard();
        d_frame_index = 0;
    }

    // The cap keeps bytes after the sample data from being played: with 100 items wanted and 30
    // frames left, 30 are read.
    const size_t nframes = std::min<size_t>(size_t(noutput_items), d_frame_count - d_frame_index);
    d_frames.resize(nframes * size_t(d_channels) * size_t(d_sample_width));
    long r = d_reader->read(reinterpret_cast<char*>(d_frames.data()), nframes);
    if (r <= 0) {
        fputs("[sx_wavfile_source] WAV file has corrupted header or i/o error\n", stderr);
        return SX_WORK_FINISHED;
    }

    const int n_out = int(output_items.size());
    const unsigned char* p = d_frames.data();
    for (long i = 0; i < r; i++) {
        for (int c = 0; c < d_channels; c++, p += d_sample_width)
            if (c < n_out)
                static_cast<float*>(output_items[c])[i] =
                    to_float(sx_wav_decode_sample(p, d_sample_width));
    }
    // Fewer frames than requested may have arrived, so the index advances by r only and a later
    // call asks for the rest.
    d_frame_index += unsigned(r);
    return int(r);
}
