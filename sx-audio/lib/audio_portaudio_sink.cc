/*
 * Feeds a PortAudio output stream through a ring that work fills and PortAudio's callback empties.
 * The constructor can state just the channel limit; check_topology opens the stream once the
 * number of connected inputs is known, and has to come before work, which divides by the stream's
 * channel count. d_ringbuffer_mutex is held while either side moves its ring position, and
 * d_ringbuffer_ready with d_ringbuffer_cond tells a waiting work call that the callback has run.
 */
#include <audio_portaudio_sink.h>

#include <audio_registry.h>
#include <frame_interleave.h>
#include <sx_io_signature.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

audio_sink_sptr portaudio_sink_fcn(int sampling_rate, const std::string& device_name,
                                   bool ok_to_block)
{
    return audio_sink_sptr(new audio_portaudio_sink(sampling_rate, device_name, ok_to_block));
}

class portaudio_sink_reg {
  public:
    portaudio_sink_reg() { audio_register_sink(200, "portaudio", portaudio_sink_fcn); }
};
portaudio_sink_reg portaudio_sink_reg;

} // namespace

audio_portaudio_sink::audio_portaudio_sink(int sampling_rate, std::string device_name,
                                           bool ok_to_block)
    : sx_sync_block("audio_portaudio_sink", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(0, 0, 0)),
      portaudio_block_state("audio_portaudio_sink", true, sampling_rate, device_name, ok_to_block)
{
    // This cannot go in the initialiser list: sx_sync_block, a virtual base, is built before
    // portaudio_block_state, so d_pa does not exist yet at that point.
    set_input_signature(sx_make_io_signature(1, d_pa.max_channels(), sizeof(float)));
}

audio_portaudio_sink::~audio_portaudio_sink() = default;

bool audio_portaudio_sink::check_topology(int ninputs, int)
{
    return d_pa.open(ninputs, d_sampling_rate, portaudio_sink_callback, this);
}

int audio_portaudio_sink::portaudio_sink_callback(const void*, void* output_buffer,
                                                  unsigned long frames_per_buffer,
                                                  const PaStreamCallbackTimeInfo*,
                                                  PaStreamCallbackFlags, void* arg)
{
    audio_portaudio_sink* self = static_cast<audio_portaudio_sink*>(arg);
    sigmill::detail::portaudio_stream& s = self->d_pa;
    // Counted in samples, not frames: 2 channels at 512 frames need 1024 samples, or 4096 bytes.
    const int nreqd_samples = s.nchan() * static_cast<int>(frames_per_buffer);
    bool played = false;
    {
        boost::lock_guard<boost::mutex> guard(s.d_ringbuffer_mutex);
        if (s.items_available() >= nreqd_samples) {
            // memcpy needs the samples contiguous from read_pointer, so the ring has to present
            // them without a break at its end.
            std::memcpy(output_buffer, s.d_reader->read_pointer(),
                        size_t(nreqd_samples) * sizeof(float));
            s.d_reader->update_read_pointer(nreqd_samples);
            s.d_ringbuffer_ready = true;
            played = true;
        }
    }
    if (!played) {
        // A whole buffer of silence; what the ring holds waits for the next call.
        if (write(2, "aU", 2) < 0)
            perror("audio_portaudio_sink::portaudio_sink_callback write error to stderr.");
        std::memset(output_buffer, 0, size_t(nreqd_samples) * sizeof(float));
        s.d_ringbuffer_ready = true;
    }
    s.d_ringbuffer_cond.notify_one();
    return paContinue;
}

int audio_portaudio_sink::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>&)
{
    sigmill::detail::portaudio_stream& s = d_pa;
    const int nchan = s.nchan();
    int k = 0;
    while (k < noutput_items) {
        boost::unique_lock<boost::mutex> lock(s.d_ringbuffer_mutex);
        // Rounds down to whole frames, so the channels stay aligned: 7 free samples on 2 channels
        // make 3 frames.
        int nframes = s.space_available() / nchan;
        if (nframes == 0) {
            if (!d_ok_to_block)
                return noutput_items; // the rest is dropped
            // wait releases the mutex, which lets the callback take it and make room; the loop
            // copes with spurious wakeups. The continue then measures the space anew, because the
            // flag says that a callback ran, not that there is room.
            while (!s.d_ringbuffer_ready)
                s.d_ringbuffer_cond.wait(lock); // an interruption point
            continue;
        }
        nframes = std::min(nframes, noutput_items - k);
        sigmill::detail::interleave(input_items, nchan, k, nframes,
                                    static_cast<float*>(s.d_writer->write_pointer()));
        s.d_writer->update_write_pointer(nframes * nchan);
        k += nframes;
        // Cleared under the lock after each write, so a later wait lasts until another callback
        // has run.
        s.d_ringbuffer_ready = false;
    }
    return k;
}
