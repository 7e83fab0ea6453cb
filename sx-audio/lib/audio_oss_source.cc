/*
 * Reads interleaved 16-bit stereo from an OSS device and splits it into one or two float outputs.
 * The registration object enters the factory as the module loads; the constructor fixes the chunk
 * size from the rate, sizes d_buffer for one chunk and configures the device. Within a work call
 * each read refills d_buffer from its start and the converted frames are appended to the outputs,
 * until the request is filled, the data ends or an error stops it.
 */
#include <audio_oss_source.h>

#include <audio_registry.h>
#include <sx_io_signature.h>
#include <sx_prefs.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using sigmill::detail::oss_io;

namespace {

std::string default_device_name()
{
    return sx_prefs::singleton()->get_string("audio_oss", "default_input_device", "/dev/dsp");
}

audio_source_sptr oss_source_fcn(int sampling_rate, const std::string& device_name,
                                 bool ok_to_block)
{
    return audio_source_sptr(new audio_oss_source(sampling_rate, device_name, ok_to_block));
}

class oss_source_reg {
  public:
    oss_source_reg() { audio_register_source(100, "oss", oss_source_fcn); }
};
oss_source_reg oss_source_reg;

// A 16-bit sample as a float: s / 32767, in double precision.
inline float sample_to_float(int16_t s)
{
    // The scale maps 32767 to 1.0 and -32767 to -1.0, while -32768 lands just beyond, at about
    // -1.00003.
    return static_cast<float>(s * (1.0 / 32767));
}

} // namespace

audio_oss_source::audio_oss_source(int sampling_rate, std::string device_name, bool)
    : sx_sync_block("audio_oss_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 2, sizeof(float))),
      d_sampling_rate(sampling_rate),
      d_device_name(device_name.empty() ? default_device_name() : device_name),
      d_device("audio_oss_source", d_device_name, O_RDONLY), d_chunk_size(0)
{
    d_chunk_size = sigmill::detail::oss_chunk_size(d_sampling_rate);
    set_output_multiple(d_chunk_size);
    d_buffer.assign(2 * static_cast<size_t>(d_chunk_size), 0);
    d_device.configure(d_sampling_rate);
}

audio_oss_source::~audio_oss_source() = default;

int audio_oss_source::work(int noutput_items, std::vector<const void*>&,
                           std::vector<void*>& output_items)
{
    const int n = std::min(noutput_items, d_chunk_size);
    if (n <= 0)
        return 0;
    float* left = static_cast<float*>(output_items[0]);
    // A null right marks a single output; the right samples still arrive, as the frames are
    // stereo, but are skipped.
    float* right = output_items.size() >= 2 ? static_cast<float*>(output_items[1]) : nullptr;
    int remaining = n;
    int produced = 0;
    while (remaining > 0) {
        const int k = std::min(remaining, d_chunk_size);
        ssize_t r = oss_io().read(d_device.fd(), d_buffer.data(), 4 * static_cast<size_t>(k));
        if (r < 0) {
            perror("audio_oss_source");
            return SX_WORK_FINISHED;
        }
        // A frame is two 2-byte samples. A count such as 1022 would split one and put the channels
        // out of step, so it throws.
        if (r % 4 != 0) {
            fprintf(stderr, "audio_oss_source: internal error.\n");
            throw std::runtime_error("internal error");
        }
        // The end of the device's data: deliver what was read, then finish.
        if (r == 0)
            return produced > 0 ? produced : SX_WORK_FINISHED;
        // A short read is accepted: after 300 of 480 frames, remaining is 180 and produced is 300,
        // so the next frames land right behind.
        const int f = static_cast<int>(r / 4);
        for (int i = 0; i < f; i++) {
            left[produced + i] = sample_to_float(d_buffer[2 * i]);
            if (right)
                right[produced + i] = sample_to_float(d_buffer[2 * i + 1]);
        }
        remaining -= f;
        produced += f;
    }
    return n;
}
