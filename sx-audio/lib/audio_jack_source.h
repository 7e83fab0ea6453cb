#pragma once
// Audio input from the JACK audio server.

#include <audio_source.h>
#include <jack_endpoint.h>

#include <string>
#include <vector>

// Records one float stream from the input port "in" of a JACK client named
// after the device ("sx_source" by default). JACK's process callback copies
// each cycle into a lock-free ring (dropping the cycle, marked "jO", when
// the ring is full); work waits for a period and delivers at most one per
// call. The client is activated when the graph is validated and its port
// is connected by others. Made by audio_make_source as backend "jack";
// ok_to_block is not used.
class audio_jack_source : public audio_source {
  public:
    audio_jack_source(int sampling_rate, std::string device_name, bool ok_to_block);
    ~audio_jack_source() override;

    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend int jack_source_process(jack_nframes_t nframes, void* arg);

    int d_sampling_rate;
    std::string d_device_name;
    sigmill::detail::jack_endpoint d_jack;
};
