#pragma once
// The value of one PCM sample of a WAV file from its bytes.

// The unsigned byte (0..255) for width 1, the signed little-endian value
// for width 2.
inline short sx_wav_decode_sample(const unsigned char* b, int bytes_per_sample)
{
    if (bytes_per_sample == 1)
        return short(b[0]);
    return short((unsigned short)(b[0] | (unsigned(b[1]) << 8)));
}
