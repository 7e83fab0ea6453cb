#pragma once
// The PortAudio calls of the audio module, behind a replaceable table so
// that tests can make the library fail where the real one cannot be made to.

#include <portaudio.h>

namespace sigmill {
namespace detail {

struct portaudio_calls {
    PaError (*Initialize)();
    PaError (*Terminate)();
    PaDeviceIndex (*GetDeviceCount)();
    const PaDeviceInfo* (*GetDeviceInfo)(PaDeviceIndex device);
    const PaHostApiInfo* (*GetHostApiInfo)(PaHostApiIndex host_api);
    PaDeviceIndex (*GetDefaultInputDevice)();
    PaDeviceIndex (*GetDefaultOutputDevice)();
    PaError (*OpenStream)(PaStream** stream, const PaStreamParameters* input,
                          const PaStreamParameters* output, double sample_rate,
                          unsigned long frames_per_buffer, PaStreamFlags flags,
                          PaStreamCallback* callback, void* user_data);
    PaError (*StartStream)(PaStream* stream);
    PaError (*StopStream)(PaStream* stream);
    PaError (*CloseStream)(PaStream* stream);
    PaError (*IsStreamActive)(PaStream* stream);
};

// The library's own calls.
const portaudio_calls& portaudio_library_calls();
// The table in use. Not locked: replace it only while no PortAudio block exists.
const portaudio_calls& pa();
// Installs calls (not owned; must outlive its use); null puts the library's back.
void set_portaudio_calls(const portaudio_calls* calls);

} // namespace detail
} // namespace sigmill
