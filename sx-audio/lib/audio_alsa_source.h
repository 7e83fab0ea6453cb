#pragma once
// Audio input from an ALSA PCM capture device.

#include <alsa_pcm.h>
#include <audio_source.h>

#include <cstdint>
#include <string>
#include <vector>

// Records from an ALSA capture device into one float output per device
// channel (one output carries the mean of a stereo-only device's pair). The
// constructor opens and configures the device up to the channel count;
// check_topology installs the configuration for the connected outputs; work
// reads at most one period, waiting for the device, and converts it. Made
// by audio_make_source as backend "alsa"; ok_to_block is not used.
class audio_alsa_source : public audio_source {
  public:
    audio_alsa_source(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_alsa_source() override;

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    typedef int (audio_alsa_source::*work_t)(int, std::vector<const void*>&, std::vector<void*>&);

    int work_s16(int noutput_items, std::vector<const void*>& input_items,
                 std::vector<void*>& output_items);
    int work_s16_2x1(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items);
    int work_s32(int noutput_items, std::vector<const void*>& input_items,
                 std::vector<void*>& output_items);
    int work_s32_2x1(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items);
    template <typename S, bool stereo_to_mono>
    int read_period(int noutput_items, std::vector<void*>& output_items);

    bool read_buffer(void* buffer, unsigned nframes, unsigned sizeof_frame);

    std::string d_device_name;
    sigmill::detail::alsa_pcm d_pcm;
    sigmill::detail::alsa_config d_config;
    std::vector<char> d_buffer; // one period of interleaved device samples
    work_t d_worker;
    int d_hw_nchan; // installed channel count, 0 before the first install
    bool d_special_case_stereo_to_mono;
};
