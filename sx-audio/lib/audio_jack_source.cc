/*
 * Brings samples from a JACK input port into the graph through a ring shared by two threads.
 * Loading the module registers the factory, the constructor builds the endpoint, and
 * check_topology activates it; from then on jack_source_process writes a cycle at a time while
 * work waits for a period and copies it out. The callback is the ring's one writer and work its
 * one reader, which a lock-free ring of this kind depends on.
 */
#include <audio_jack_source.h>

#include <audio_registry.h>
#include <ring_handoff.h>
#include <sx_io_signature.h>
#include <sx_prefs.h>

#include <algorithm>

namespace {

std::string default_device_name()
{
    return sx_prefs::singleton()->get_string("audio_jack", "default_input_device", "sx_source");
}

audio_source_sptr jack_source_fcn(int sampling_rate, const std::string& device_name,
                                  bool ok_to_block)
{
    return audio_source_sptr(new audio_jack_source(sampling_rate, device_name, ok_to_block));
}

class jack_source_reg {
  public:
    jack_source_reg() { audio_register_source(200, "jack", jack_source_fcn); }
};
jack_source_reg jack_source_reg;

using sigmill::detail::ring_read;
using sigmill::detail::ring_write;

} // namespace

// One cycle from the port into the ring; a full ring drops the whole cycle.
int jack_source_process(jack_nframes_t nframes, void* arg)
{
    audio_jack_source* self = static_cast<audio_jack_source*>(arg);
    sigmill::detail::jack_endpoint& jack = self->d_jack;
    const size_t nbytes = size_t(nframes) * sizeof(float);
    // Space for the whole cycle is checked first, so the ring grows by full cycles: 1024 frames
    // need 4096 free bytes, and with 4095 nothing is written.
    if (jack_ringbuffer_write_space(jack.ring()) < nbytes) {
        sigmill::detail::jack_endpoint::mark("jO");
        return 0;
    }
    const char* in = static_cast<const char*>(jack_port_get_buffer(jack.port(), nframes));
    ring_write(jack.ring(), in, nbytes);
    // Signalled after the write, so that a woken work call finds the cycle in the ring.
    jack.signal_ready();
    return 0;
}

// d_device_name is declared before d_jack, so the default name is settled by the time the endpoint
// is built with it.
audio_jack_source::audio_jack_source(int sampling_rate, std::string device_name, bool)
    : sx_sync_block("audio_jack_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(0, 0, 0)),
      d_sampling_rate(sampling_rate),
      d_device_name(device_name.empty() ? default_device_name() : device_name),
      d_jack("audio_jack_source", d_device_name, "in", JackPortIsInput, jack_source_process, this,
             d_sampling_rate)
{
    set_output_multiple(static_cast<int>(d_jack.period()));
    set_output_signature(sx_make_io_signature(1, 1, sizeof(float)));
}

audio_jack_source::~audio_jack_source() = default;

bool audio_jack_source::check_topology(int, int)
{
    // The callback works on this object, so it is started here, once the constructor is done.
    d_jack.activate();
    return true;
}

// At most one period per call, and never more than asked for.
int audio_jack_source::work(int noutput_items, std::vector<const void*>&,
                            std::vector<void*>& output_items)
{
    const int n = std::min(noutput_items, static_cast<int>(d_jack.period()));
    if (n <= 0)
        return n;
    char* out = static_cast<char*>(output_items[0]);
    const size_t period_bytes = d_jack.period() * sizeof(float);
    size_t left = size_t(n) * sizeof(float);
    jack_ringbuffer_t* ring = d_jack.ring();
    while (left > 0) {
        if (!d_jack.wait_until([&] { return jack_ringbuffer_read_space(ring) >= period_bytes; }))
            return SX_WORK_FINISHED;
        // With 4096-byte periods and 10000 bytes waiting, k is 8192, then cut to left. As left is
        // at most one period, a single pass fills the request.
        size_t k = jack_ringbuffer_read_space(ring) / period_bytes * period_bytes;
        k = std::min(k, left);
        if (ring_read(ring, out, k) < k)
            d_jack.bail("jack_ringbuffer_read failed", 0);
        out += k;
        left -= k;
    }
    return n;
}
