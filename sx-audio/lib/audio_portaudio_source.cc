/*
 * Carries captured audio from PortAudio's callback to the graph through a mutex-guarded ring. The
 * callback appends whole device buffers, and work takes out the frames it finds and splits them by
 * channel. check_topology opens the stream for the connected outputs, so it has to run before
 * work. d_ringbuffer_ready, set when a buffer is stored and cleared when work has taken frames, is
 * what a blocked work call waits on.
 */
#include <audio_portaudio_source.h>

#include <audio_registry.h>
#include <frame_interleave.h>
#include <sx_io_signature.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

audio_source_sptr portaudio_source_fcn(int sampling_rate, const std::string& device_name,
                                       bool ok_to_block)
{
    return audio_source_sptr(new audio_portaudio_source(sampling_rate, device_name, ok_to_block));
}

class portaudio_source_reg {
  public:
    portaudio_source_reg() { audio_register_source(200, "portaudio", portaudio_source_fcn); }
};
portaudio_source_reg portaudio_source_reg;

} // namespace

audio_portaudio_source::audio_portaudio_source(int sampling_rate, std::string device_name,
                                               bool ok_to_block)
    : sx_sync_block("audio_portaudio_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(0, 0, 0)),
      portaudio_block_state("audio_portaudio_source", false, sampling_rate, device_name,
                            ok_to_block)
{
    // max_channels comes from portaudio_block_state, which is built after the virtual base
    // sx_sync_block, so the empty signature given there is replaced here.
    set_output_signature(sx_make_io_signature(1, d_pa.max_channels(), sizeof(float)));
}

audio_portaudio_source::~audio_portaudio_source() = default;

bool audio_portaudio_source::check_topology(int, int noutputs)
{
    return d_pa.open(noutputs, d_sampling_rate, portaudio_source_callback, this);
}

int audio_portaudio_source::portaudio_source_callback(const void* input_buffer, void*,
                                                      unsigned long frames_per_buffer,
                                                      const PaStreamCallbackTimeInfo*,
                                                      PaStreamCallbackFlags, void* arg)
{
    audio_portaudio_source* self = static_cast<audio_portaudio_source*>(arg);
    sigmill::detail::portaudio_stream& s = self->d_pa;
    const int nchan = s.nchan();
    bool stored = false;
    {
        boost::lock_guard<boost::mutex> guard(s.d_ringbuffer_mutex);
        // Free space is counted in samples: 1500 on 2 channels are 750 frames. A 512-frame buffer
        // fits and leaves 238, too few for another.
        const int nframes = s.space_available() / nchan;
        if (static_cast<long>(frames_per_buffer) <= nframes) {
            const int nsamples = static_cast<int>(frames_per_buffer) * nchan;
            // The samples are in place before the write position moves, and both happen under the
            // lock, so work sees the buffer whole or not at all.
            std::memcpy(s.d_writer->write_pointer(), input_buffer,
                        size_t(nsamples) * sizeof(float));
            s.d_writer->update_write_pointer(nsamples);
            s.d_ringbuffer_ready = true;
            stored = true;
        }
    }
    if (!stored) {
        // The whole buffer is dropped, even when part of it would fit.
        if (write(2, "aO", 2) < 0)
            perror("audio_portaudio_source::portaudio_source_callback write error to stderr.");
        s.d_ringbuffer_ready = false;
    }
    s.d_ringbuffer_cond.notify_one();
    return paContinue;
}

int audio_portaudio_source::work(int noutput_items, std::vector<const void*>&,
                                 std::vector<void*>& output_items)
{
    sigmill::detail::portaudio_stream& s = d_pa;
    const int nchan = s.nchan();
    int k = 0;
    while (k < noutput_items) {
        boost::unique_lock<boost::mutex> lock(s.d_ringbuffer_mutex);
        int nframes = s.items_available() / nchan;
        if (nframes == 0) {
            // Frames already copied are delivered at once, without waiting or padding to fill the
            // request.
            if (k > 0)
                return k;
            if (d_ok_to_block) {
                // wait releases the mutex so that the callback can store a buffer. The loop copes
                // with spurious wakeups, and the continue counts the frames anew.
                while (!s.d_ringbuffer_ready)
                    s.d_ringbuffer_cond.wait(lock); // an interruption point
                continue;
            }
            // Silence is limited to one device buffer per call: asked for 4096 frames with buffers
            // of 512, work returns 512 zeros per channel.
            const int nzeros = std::min(noutput_items, s.buffer_frames());
            for (int c = 0; c < nchan; c++)
                std::memset(output_items[c], 0, size_t(nzeros) * sizeof(float));
            s.d_ringbuffer_ready = false;
            return nzeros;
        }
        // With 512 frames in the ring, a request for 1000 takes those, then up to 488 more if they
        // have arrived by the next pass; frames beyond the request stay in the ring.
        nframes = std::min(nframes, noutput_items - k);
        sigmill::detail::deinterleave(static_cast<const float*>(s.d_reader->read_pointer()), nchan,
                                      nframes, output_items, k);
        s.d_reader->update_read_pointer(nframes * nchan);
        k += nframes;
        s.d_ringbuffer_ready = false;
    }
    return k;
}
