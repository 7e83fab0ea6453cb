/*
 * Converts one or two float streams to interleaved 16-bit frames and writes them to an OSS device.
 * The registration object enters the factory as the module loads; the constructor derives the
 * chunk size from the rate, sizes d_buffer to match and configures the device. work then fills
 * that buffer chunk by chunk and hands it to write_all, and a failed write ends the stream through
 * SX_WORK_FINISHED.
 */
#include <audio_oss_sink.h>

#include <audio_registry.h>
#include <sample_conversion.h>
#include <sx_io_signature.h>
#include <sx_prefs.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

using sigmill::detail::oss_io;

namespace {

std::string default_device_name()
{
    return sx_prefs::singleton()->get_string("audio_oss", "default_output_device", "/dev/dsp");
}

audio_sink_sptr oss_sink_fcn(int sampling_rate, const std::string& device_name, bool ok_to_block)
{
    return audio_sink_sptr(new audio_oss_sink(sampling_rate, device_name, ok_to_block));
}

class oss_sink_reg {
  public:
    oss_sink_reg() { audio_register_sink(100, "oss", oss_sink_fcn); }
};
oss_sink_reg oss_sink_reg;

} // namespace

// sx_sync_block is a virtual base, so this most derived class has to call its constructor itself.
audio_oss_sink::audio_oss_sink(int sampling_rate, std::string device_name, bool)
    : sx_sync_block("audio_oss_sink", sx_make_io_signature(1, 2, sizeof(float)),
                    sx_make_io_signature(0, 0, 0)),
      d_sampling_rate(sampling_rate),
      d_device_name(device_name.empty() ? default_device_name() : device_name),
      d_device("audio_oss_sink", d_device_name, O_WRONLY), d_chunk_size(0)
{
    d_chunk_size = sigmill::detail::oss_chunk_size(d_sampling_rate);
    set_output_multiple(d_chunk_size);
    // Two samples per frame. work converts at most d_chunk_size frames at a time, which keeps it
    // inside this buffer.
    d_buffer.assign(2 * static_cast<size_t>(d_chunk_size), 0);
    d_device.configure(d_sampling_rate);
}

audio_oss_sink::~audio_oss_sink() = default;

bool audio_oss_sink::write_all(const void* data, size_t nbytes)
{
    const char* p = static_cast<const char*>(data);
    while (nbytes > 0) {
        ssize_t r = oss_io().write(d_device.fd(), p, nbytes);
        if (r < 0) {
            // An interrupted call wrote nothing, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            perror("audio_oss_sink: write");
            return false;
        }
        // write may take fewer bytes than asked: if 1000 of 4096 go out, the next turn offers the
        // other 3096.
        p += r;
        nbytes -= static_cast<size_t>(r);
    }
    return true;
}

// Chunk after chunk; a count that is not a whole number of chunks ends with
// a short one, so nothing beyond noutput_items is read.
int audio_oss_sink::work(int noutput_items, std::vector<const void*>& input_items,
                         std::vector<void*>&)
{
    using sigmill::detail::sample_from_float;
    if (noutput_items <= 0)
        return 0;
    const float* left = static_cast<const float*>(input_items[0]);
    const float* right = input_items.size() >= 2 ? static_cast<const float*>(input_items[1]) : left;
    int16_t* buf = d_buffer.data();
    int n = 0;
    while (n < noutput_items) {
        // For a chunk of 480 and 1000 items the passes take 480, 480 and 40 frames; at 4 bytes a
        // frame the last write is 160 bytes.
        const int k = std::min(d_chunk_size, noutput_items - n);
        for (int i = 0; i < k; i++) {
            buf[2 * i] = sample_from_float<int16_t>(left[n + i]);
            buf[2 * i + 1] = sample_from_float<int16_t>(right[n + i]);
        }
        if (!write_all(buf, 4 * static_cast<size_t>(k)))
            return SX_WORK_FINISHED;
        n += k;
    }
    return noutput_items;
}
