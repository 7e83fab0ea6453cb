#pragma once
// What the PortAudio sink and source hold alike: the block's settings and
// its PortAudio stream.

#include <portaudio_stream.h>

#include <string>

namespace sigmill {
namespace detail {

// Base of audio_portaudio_sink (Base audio_sink, output true) and
// audio_portaudio_source (Base audio_source, output false). The most
// derived class builds the virtual sx_sync_block base, named `name`, before
// this one; this constructor chooses the device (an empty device name takes
// the preference "audio_portaudio"/"default_output_device" or
// "default_input_device") and gives the block's inputs (sink) or outputs
// (source) one float stream per channel of that device.
template <class Base> class portaudio_block : public Base {
  protected:
    portaudio_block(const char* name, bool output, int sampling_rate,
                    const std::string& device_name, bool ok_to_block);
    ~portaudio_block() override;

    unsigned d_sampling_rate;
    std::string d_device_name;
    bool d_ok_to_block;
    bool d_verbose;
    portaudio_stream d_pa;
};

} // namespace detail
} // namespace sigmill
