#pragma once
// Audio input from an OSS sound device.

#include <audio_source.h>
#include <oss_device.h>

#include <cstdint>
#include <string>
#include <vector>

// Records signed 16-bit stereo from an OSS device ("/dev/dsp" by default)
// into one float output (the left channel) or two (left and right). Each
// work call reads at most one chunk of the configured latency with blocking
// reads, so the device paces the graph. Made by audio_make_source as
// backend "oss"; ok_to_block is not used.
class audio_oss_source : public audio_source {
  public:
    audio_oss_source(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_oss_source() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    int d_sampling_rate;
    std::string d_device_name;
    sigmill::detail::oss_device d_device;
    int d_chunk_size;
    std::vector<int16_t> d_buffer; // 2 x chunk size interleaved samples
};
