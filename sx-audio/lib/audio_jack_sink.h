#pragma once
// Audio output through the JACK audio server.

#include <audio_sink.h>
#include <jack_endpoint.h>

#include <string>
#include <vector>

// Plays one float stream on the output port "out" of a JACK client named
// after the device ("sx_sink" by default). work copies whole periods into
// a lock-free ring, waiting for room; JACK's process callback moves one
// period per cycle to the port and plays silence (marking "jU") when the
// ring runs short. The client is activated when the graph is validated and
// its port is connected by others. Made by audio_make_sink as backend
// "jack"; ok_to_block is not used.
class audio_jack_sink : public audio_sink {
  public:
    audio_jack_sink(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_jack_sink() override;

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend int jack_sink_process(jack_nframes_t nframes, void* arg);

    int d_sampling_rate;
    std::string d_device_name;
    sigmill::detail::jack_endpoint d_jack;
};
