#pragma once
// Audio output through a PortAudio device.

#include <audio_sink.h>
#include <portaudio_block_state.h>

#include <string>
#include <vector>

// Plays each connected float input on one channel of a PortAudio output
// device (the default device, or the first whose name contains the device
// name). Validation opens a callback stream for the connected inputs; work
// interleaves samples into a ring of four device buffers, and the callback
// plays one buffer per call, or silence (marked "aU") when the ring holds
// less. With ok_to_block, work waits for room; without, a full ring drops
// the rest of the call. Made by audio_make_sink as backend "portaudio".
class audio_portaudio_sink : public audio_sink, private sigmill::detail::portaudio_block_state {
  public:
    audio_portaudio_sink(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_portaudio_sink() override;

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // PortAudio's callback; public so that it can be driven directly.
    static int portaudio_sink_callback(const void* input_buffer, void* output_buffer,
                                       unsigned long frames_per_buffer,
                                       const PaStreamCallbackTimeInfo* time_info,
                                       PaStreamCallbackFlags status_flags, void* arg);
};
