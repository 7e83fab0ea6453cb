/*
 * Settles the settings of a PortAudio block and brings up its stream object, leaving the
 * signatures to the derived block.
 */
#include <portaudio_block_state.h>

#include <sx_prefs.h>

namespace sigmill {
namespace detail {

namespace {

std::string default_device_name(bool output)
{
    return sx_prefs::singleton()->get_string(
        "audio_portaudio", output ? "default_output_device" : "default_input_device", "");
}

} // namespace

// Members are built in declaration order, so d_pa, the last, can use the resolved device name and
// the verbose flag.
portaudio_block_state::portaudio_block_state(const char* name, bool output, int sampling_rate,
                                             const std::string& device_name, bool ok_to_block)
    : d_sampling_rate(static_cast<unsigned>(sampling_rate)),
      d_device_name(device_name.empty() ? default_device_name(output) : device_name),
      d_ok_to_block(ok_to_block),
      d_verbose(sx_prefs::singleton()->get_bool("audio_portaudio", "verbose", false)),
      d_pa(name, d_device_name, output, d_verbose)
{
}

portaudio_block_state::~portaudio_block_state() = default;

} // namespace detail
} // namespace sigmill
