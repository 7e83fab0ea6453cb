#pragma once
// Audio output through an OSS sound device.

#include <audio_sink.h>
#include <oss_device.h>

#include <cstdint>
#include <string>
#include <vector>

// Plays one float input on both channels, or two inputs as left and right,
// on an OSS device ("/dev/dsp" by default) as signed 16-bit stereo. work
// converts and writes chunks of the configured latency with blocking writes,
// so the device paces the graph. Made by audio_make_sink as backend "oss";
// ok_to_block is not used.
class audio_oss_sink : public audio_sink {
  public:
    audio_oss_sink(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_oss_sink() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    // Writes all of the bytes, retrying interrupted and short writes.
    bool write_all(const void* data, size_t nbytes);

    int d_sampling_rate;
    std::string d_device_name;
    sigmill::detail::oss_device d_device;
    int d_chunk_size;
    std::vector<int16_t> d_buffer; // 2 x chunk size interleaved samples
};
