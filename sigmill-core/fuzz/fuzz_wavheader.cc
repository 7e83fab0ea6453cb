// libFuzzer target: the WAV header parser and the sample reader on any
// bytes, read through a memory stream.

#include <sxi_wavfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!fp)
        return 0;
    unsigned rate = 0, frames = 0;
    int chans = 0, width = 0, start = 0;
    if (sxi_wavheader_parse(fp, rate, chans, width, start, frames)) {
        volatile long sum = 0;
        for (unsigned i = 0; i < frames && i < 4096; i++)
            for (int c = 0; c < chans && c < 16; c++)
                sum += sxi_wav_read_sample(fp, width);
    }
    fclose(fp);
    return 0;
}
