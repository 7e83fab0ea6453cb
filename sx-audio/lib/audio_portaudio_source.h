#pragma once
// Audio input from a PortAudio device.

#include <audio_source.h>
#include <portaudio_block_state.h>

#include <string>
#include <vector>

// Records one float output per channel from a PortAudio input device (the
// default device, or the first whose name contains the device name).
// Validation opens a callback stream for the connected outputs; the callback
// puts each captured buffer whole into a ring of four buffers, or drops it
// (marked "aO") when the ring cannot take it; work de-interleaves what the
// ring holds. With ok_to_block, work waits for the first frames; without,
// an empty ring gives silence. Made by audio_make_source as backend
// "portaudio".
class audio_portaudio_source : public audio_source,
                               protected sigmill::detail::portaudio_block_state {
  public:
    audio_portaudio_source(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_portaudio_source() override;

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // PortAudio's callback; public so that it can be driven directly.
    static int portaudio_source_callback(const void* input_buffer, void* output_buffer,
                                         unsigned long frames_per_buffer,
                                         const PaStreamCallbackTimeInfo* time_info,
                                         PaStreamCallbackFlags status_flags, void* arg);
};
