/*
 * Routes PortAudio calls through one table pointer, which starts at the library's own functions
 * and can be moved to a substitute.
 */
#include <portaudio_calls.h>

namespace sigmill {
namespace detail {

namespace {

// The order must follow the struct: several entries share a signature, so swapping StopStream and
// CloseStream would still compile.
const portaudio_calls library_calls = {
    Pa_Initialize,
    Pa_Terminate,
    Pa_GetDeviceCount,
    Pa_GetDeviceInfo,
    Pa_GetHostApiInfo,
    Pa_GetDefaultInputDevice,
    Pa_GetDefaultOutputDevice,
    Pa_OpenStream,
    Pa_StartStream,
    Pa_StopStream,
    Pa_CloseStream,
    Pa_IsStreamActive,
};
const portaudio_calls* current = &library_calls;

} // namespace

const portaudio_calls& portaudio_library_calls()
{
    return library_calls;
}

const portaudio_calls& pa()
{
    return *current;
}

void set_portaudio_calls(const portaudio_calls* calls)
{
    current = calls ? calls : &library_calls;
}

} // namespace detail
} // namespace sigmill
