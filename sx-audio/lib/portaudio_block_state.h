#pragma once
// What the PortAudio sink and source hold alike: the block's settings and
// its PortAudio stream.

#include <portaudio_stream.h>

#include <string>

namespace sigmill {
namespace detail {

// A base of audio_portaudio_sink (output true) and audio_portaudio_source
// (output false), built after the block's sx_sync_block base: chooses the
// device (an empty device name takes the preference
// "audio_portaudio"/"default_output_device" or "default_input_device") and
// initialises PortAudio for the block, whose name the messages carry. The
// block then gives its inputs (sink) or outputs (source) up to
// d_pa.max_channels() streams.
class portaudio_block_state {
  protected:
    portaudio_block_state(const char* name, bool output, int sampling_rate,
                          const std::string& device_name, bool ok_to_block);
    ~portaudio_block_state();

    unsigned d_sampling_rate;
    std::string d_device_name;
    bool d_ok_to_block;
    bool d_verbose;
    portaudio_stream d_pa;
};

} // namespace detail
} // namespace sigmill
