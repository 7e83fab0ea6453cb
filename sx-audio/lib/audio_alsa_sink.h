#pragma once
// Audio output through an ALSA PCM playback device.

#include <alsa_pcm.h>
#include <audio_sink.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Plays each connected float input on one channel of an ALSA playback
// device (one input on both channels of a stereo-only device). The
// constructor opens and configures the device up to the channel count;
// check_topology installs the configuration for the connected inputs; work
// converts period after period to the device's 32- or 16-bit format and
// writes it, blocking unless ok_to_block is false (then a full device drops
// the rest of the period). Made by audio_make_sink as backend "alsa".
class audio_alsa_sink : public audio_sink {
  public:
    audio_alsa_sink(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_alsa_sink() override;

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    typedef int (audio_alsa_sink::*work_t)(int, std::vector<const void*>&, std::vector<void*>&);

    int work_s16(int noutput_items, std::vector<const void*>& input_items,
                 std::vector<void*>& output_items);
    int work_s16_1x2(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items);
    int work_s32(int noutput_items, std::vector<const void*>& input_items,
                 std::vector<void*>& output_items);
    int work_s32_1x2(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items);
    template <typename S, bool mono_to_stereo>
    int write_periods(int noutput_items, std::vector<const void*>& input_items);

    bool write_buffer(const void* buffer, unsigned nframes, unsigned sizeof_frame);

    std::string d_device_name;
    sigmill::detail::alsa_pcm d_pcm;
    sigmill::detail::alsa_config d_config;
    std::unique_ptr<snd_pcm_sw_params_t, void (*)(snd_pcm_sw_params_t*)> d_swparams;
    std::vector<char> d_buffer; // one period of interleaved device samples
    work_t d_worker;
    unsigned d_device_channels; // installed count, 0 before the first install
    unsigned d_min_chan;
    unsigned d_max_chan;
    bool d_special_case_mono_to_stereo;
    bool d_ok_to_block;
};
