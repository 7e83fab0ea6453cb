#pragma once
// PCM WAV format: the 44-byte header and 8- or 16-bit samples, read and
// written through stdio streams at their current position. Widths are
// bytes per sample, 1 or 2; multi-byte fields are little-endian.

#include <cstdint>
#include <cstdio>

// Reads a header whose data chunk follows the format chunk directly (a
// longer format chunk is skipped past). True when it is a PCM file of 8 or
// 16 bits and at least one channel; the out-parameters are written only
// then, data_start being the position of the first sample.
bool sxi_wavheader_parse(FILE* fp, unsigned int& sample_rate, int& nchans, int& bytes_per_sample,
                         int& first_sample_pos, unsigned int& samples_per_chan);

// One sample: the unsigned byte (0..255) for width 1, the signed value for
// width 2; 0 when nothing could be read.
short int sxi_wav_read_sample(FILE* fp, int bytes_per_sample);

// The 44-byte header with both sizes 0; true when the stream shows no error.
bool sxi_wavheader_write(FILE* fp, unsigned int sample_rate, int nchans, int bytes_per_sample);

// The low byte for width 1, both bytes for width 2.
void sxi_wav_write_sample(FILE* fp, short int sample, int bytes_per_sample);

// Fills in the data size (offset 40) and chunk size (offset 4); true when
// the stream shows no error.
bool sxi_wavheader_complete(FILE* fp, unsigned int byte_count);
