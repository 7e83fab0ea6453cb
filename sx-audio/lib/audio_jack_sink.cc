/*
 * Registers the "jack" sink backend and plays one float input through a JACK output port. work
 * copies samples into a ring buffer, and jack_sink_process, called by JACK once per cycle, moves
 * them from the ring to the port. The ring has one writer and one reader, which is what lets the
 * two threads share it without a lock. work waits when the ring is full, and the callback signals
 * it after freeing space.
 */
#include <audio_jack_sink.h>

#include <audio_registry.h>
#include <ring_handoff.h>
#include <sx_io_signature.h>
#include <sx_prefs.h>

#include <algorithm>
#include <cstring>

namespace {

std::string default_device_name()
{
    return sx_prefs::singleton()->get_string("audio_jack", "default_output_device", "sx_sink");
}

audio_sink_sptr jack_sink_fcn(int sampling_rate, const std::string& device_name, bool ok_to_block)
{
    return audio_sink_sptr(new audio_jack_sink(sampling_rate, device_name, ok_to_block));
}

class jack_sink_reg {
  public:
    jack_sink_reg() { audio_register_sink(200, "jack", jack_sink_fcn); }
};
// Constructing this object during static initialization performs the registration.
jack_sink_reg jack_sink_reg;

using sigmill::detail::ring_read;
using sigmill::detail::ring_write;

} // namespace

// One period from the ring to the port per cycle; a short ring plays
// silence for the cycle and keeps its samples.
int jack_sink_process(jack_nframes_t nframes, void* arg)
{
    // arg is the this pointer that the constructor passes to d_jack.
    audio_jack_sink* self = static_cast<audio_jack_sink*>(arg);
    sigmill::detail::jack_endpoint& jack = self->d_jack;
    const size_t nbytes = size_t(nframes) * sizeof(float);
    char* out = static_cast<char*>(jack_port_get_buffer(jack.port(), nframes));
    if (jack_ringbuffer_read_space(jack.ring()) < nbytes) {
        // All-zero bytes are 0.0f samples, hence silence. The callback must not wait for work, so
        // it returns at once; 0 tells JACK to keep the client.
        std::memset(out, 0, nbytes);
        sigmill::detail::jack_endpoint::mark("jU");
        return 0;
    }
    ring_read(jack.ring(), out, nbytes);
    // Signalled after the read, so that a waiting work call finds the freed space when it checks
    // again.
    jack.signal_ready();
    return 0;
}

// The last argument is unnamed and unused: work waits for space in any case.
audio_jack_sink::audio_jack_sink(int sampling_rate, std::string device_name, bool)
    : sx_sync_block("audio_jack_sink", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(0, 0, 0)),
      d_sampling_rate(sampling_rate),
      d_device_name(device_name.empty() ? default_device_name() : device_name),
      d_jack("audio_jack_sink", d_device_name, "out", JackPortIsOutput, jack_sink_process, this,
             d_sampling_rate)
{
    set_output_multiple(static_cast<int>(d_jack.period()));
    set_input_signature(sx_make_io_signature(1, 1, sizeof(float)));
}

audio_jack_sink::~audio_jack_sink() = default;

bool audio_jack_sink::check_topology(int ninputs, int)
{
    if (ninputs != 1)
        return false;
    // Activation is left until the single input is confirmed.
    d_jack.activate();
    return true;
}

int audio_jack_sink::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>&)
{
    const char* in = static_cast<const char*>(input_items[0]);
    const size_t period_bytes = d_jack.period() * sizeof(float);
    size_t left = noutput_items > 0 ? size_t(noutput_items) * sizeof(float) : 0;
    jack_ringbuffer_t* ring = d_jack.ring();
    while (left > 0) {
        // Waits for room for at least one period; a false result ends the stream.
        if (!d_jack.wait_until([&] { return jack_ringbuffer_write_space(ring) >= period_bytes; }))
            return SX_WORK_FINISHED;
        // Rounds down to whole periods: with periods of 1024 bytes, 3000 free bytes give 2048. The
        // result is then limited to what is left.
        size_t n = jack_ringbuffer_write_space(ring) / period_bytes * period_bytes;
        n = std::min(n, left);
        // Only the callback touches the ring meanwhile, and it can only add space, so a short
        // write is treated as a fatal error.
        if (ring_write(ring, in, n) < n)
            d_jack.bail("jack_ringbuffer_write failed", 0);
        in += n;
        left -= n;
    }
    return noutput_items;
}
