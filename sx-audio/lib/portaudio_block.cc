/*
 * Picks the PortAudio device for a sink or source and fits the block's signature to it. The stream
 * member must come up first, because the channel limit is known only once it has chosen a device.
 */
#include <portaudio_block.h>

#include <audio_sink.h>
#include <audio_source.h>
#include <sx_io_signature.h>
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

// d_pa is declared last, so the device name and verbose flag it is given are already set.
template <class Base>
portaudio_block<Base>::portaudio_block(const char* name, bool output, int sampling_rate,
                                       const std::string& device_name, bool ok_to_block)
    : d_sampling_rate(static_cast<unsigned>(sampling_rate)),
      d_device_name(device_name.empty() ? default_device_name(output) : device_name),
      d_ok_to_block(ok_to_block),
      d_verbose(sx_prefs::singleton()->get_bool("audio_portaudio", "verbose", false)),
      d_pa(name, d_device_name, output, d_verbose)
{
    const sx_io_signature_sptr channels =
        sx_make_io_signature(1, d_pa.max_channels(), sizeof(float));
    if (output)
        this->set_input_signature(channels);
    else
        this->set_output_signature(channels);
}

template <class Base> portaudio_block<Base>::~portaudio_block() = default;

// The member definitions are visible only here, so each base in use needs its explicit
// instantiation; another base would fail to link.
template class portaudio_block<audio_sink>;
template class portaudio_block<audio_source>;

} // namespace detail
} // namespace sigmill
