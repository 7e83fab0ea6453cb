/*
 * Reads and writes the WAV header and single samples byte by byte, so the result does not depend
 * on the host's byte order. Each function works from where the stream stands: the header comes
 * first, then the samples. A written header carries zero sizes until sxi_wavheader_complete seeks
 * back and fills them in, which leaves the stream inside the header and so belongs after the last
 * sample.
 */
#include "sxi_wavfile.h"

#include <wav_sample.h>

#include <cstring>

namespace {

// Little-endian fields, whatever the host order.
bool read_le(FILE* fp, unsigned nbytes, uint32_t& value)
{
    unsigned char b[4] = {0, 0, 0, 0};
    if (fread(b, 1, nbytes, fp) != nbytes)
        return false;
    value = 0;
    // The lowest byte comes first: 0x10 0x27 gives 0x2710, or 10000. Widening before the shift
    // keeps a high fourth byte out of the sign bit of an int.
    for (unsigned i = 0; i < nbytes; i++)
        value |= uint32_t(b[i]) << (8 * i);
    return true;
}

void write_le(FILE* fp, unsigned nbytes, uint32_t value)
{
    unsigned char b[4];
    for (unsigned i = 0; i < nbytes; i++)
        b[i] = static_cast<unsigned char>(value >> (8 * i));
    fwrite(b, 1, nbytes, fp);
}

bool read_tag(FILE* fp, const char* want, size_t n)
{
    char got[8];
    return fread(got, 1, n, fp) == n && std::memcmp(got, want, n) == 0 && !feof(fp);
}

// Moves past n bytes; on a stream that cannot seek (a pipe) forward by
// reading them.
bool skip(FILE* fp, long n)
{
    if (fseek(fp, n, SEEK_CUR) == 0)
        return true;
    if (n < 0)
        return false;
    for (; n > 0; n--)
        if (fgetc(fp) == EOF)
            return false;
    return true;
}

} // namespace

bool sxi_wavheader_parse(FILE* fp, unsigned int& sample_rate, int& nchans, int& bytes_per_sample,
                         int& first_sample_pos, unsigned int& samples_per_chan)
{
    uint32_t chunk_size, fmt_size, tag, channels, rate, byte_rate, align, bits, data_size;
    if (!read_tag(fp, "RIFF", 4) || !read_le(fp, 4, chunk_size) || !read_tag(fp, "WAVEfmt ", 8))
        return false;
    if (!read_le(fp, 4, fmt_size) || !read_le(fp, 2, tag) || tag != 1)
        return false;
    bool ok = read_le(fp, 2, channels) && read_le(fp, 4, rate) && read_le(fp, 4, byte_rate) &&
              read_le(fp, 2, align) && read_le(fp, 2, bits);
    if (!ok || ferror(fp))
        return false;
    if (bits != 8 && bits != 16)
        return false;
    // No channels would make the frame count a division by zero.
    if (channels == 0)
        return false;
    // The 16 bytes read so far are the basic format fields; a format chunk of 18 bytes leaves 2 to
    // skip.
    if (fmt_size != 16 && !skip(fp, long(fmt_size) - 16))
        return false;
    if (!read_tag(fp, "data", 4) || !read_le(fp, 4, data_size) || ferror(fp))
        return false;

    // A pipe has no position: its first sample follows the header read.
    long pos = ftell(fp);
    // The position is computed from the header layout instead: 44 bytes for a 16-byte format
    // chunk, 46 for one of 18.
    if (pos < 0)
        pos = 44 + (long(fmt_size) - 16);
    sample_rate = rate;
    nchans = int(channels);
    bytes_per_sample = int(bits / 8);
    first_sample_pos = int(pos);
    // The division drops an incomplete last frame: 10 data bytes of 16-bit stereo make 10 / 4 = 2
    // frames.
    samples_per_chan = data_size / (uint32_t(bytes_per_sample) * channels);
    return true;
}

short int sxi_wav_read_sample(FILE* fp, int bytes_per_sample)
{
    unsigned char b[2] = {0, 0};
    // The whole sample is one fread item, so half of a 16-bit sample counts as nothing read.
    if (fread(b, size_t(bytes_per_sample), 1, fp) != 1)
        return 0;
    return sx_wav_decode_sample(b, bytes_per_sample);
}

bool sxi_wavheader_write(FILE* fp, unsigned int sample_rate, int nchans, int bytes_per_sample)
{
    // Bytes per frame; 16-bit stereo gives 4, and at 48000 Hz a byte rate of 192000.
    const uint32_t align = uint32_t(nchans * bytes_per_sample) & 0xffff;
    fwrite("RIFF", 1, 4, fp);
    write_le(fp, 4, 0);
    fwrite("WAVEfmt ", 1, 8, fp);
    write_le(fp, 4, 16);
    write_le(fp, 2, 1);
    write_le(fp, 2, uint32_t(nchans));
    write_le(fp, 4, sample_rate);
    write_le(fp, 4, sample_rate * align);
    write_le(fp, 2, align);
    write_le(fp, 2, uint32_t(8 * bytes_per_sample));
    fwrite("data", 1, 4, fp);
    write_le(fp, 4, 0);
    return !ferror(fp);
}

void sxi_wav_write_sample(FILE* fp, short int sample, int bytes_per_sample)
{
    // The cast keeps the two's complement bits of a negative sample: -2 is written as FE FF at
    // width 2.
    write_le(fp, unsigned(bytes_per_sample), uint16_t(sample));
}

bool sxi_wavheader_complete(FILE* fp, unsigned int byte_count)
{
    bool ok = fseek(fp, 40, SEEK_SET) == 0;
    if (ok)
        write_le(fp, 4, byte_count);
    ok = ok && fseek(fp, 4, SEEK_SET) == 0;
    // The chunk size covers all that follows its own field, so 36 header bytes are added: 1000
    // data bytes give 1036.
    if (ok)
        write_le(fp, 4, byte_count + 36);
    return ok && !ferror(fp);
}
