/*
 * Registers the "alsa" sink backend and plays float inputs on an ALSA device. The constructor
 * opens the device and refines its settings, check_topology installs them for the connected inputs
 * and picks one of four workers, and work calls that worker through d_worker. The workers differ
 * in sample type and in whether one input is doubled to stereo, and all of them run write_periods,
 * which interleaves into d_buffer and passes it to write_buffer. d_config, d_buffer and
 * d_device_channels must describe the same installed configuration, so check_topology has to
 * succeed before work is called.
 */
#include <audio_alsa_sink.h>

#include <audio_registry.h>
#include <sample_conversion.h>
#include <sx_io_signature.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

using sigmill::detail::alsa_default_device_name;
using sigmill::detail::alsa_default_nperiods;
using sigmill::detail::alsa_default_period_time_us;
using sigmill::detail::alsa_verbose_preference;

namespace {

// The verbose setting of the most recently constructed sink, for all sinks.
std::atomic<bool> CHATTY_DEBUG{false};

// Matches the factory signature that audio_register_sink takes; the new sink is owned by the
// returned pointer.
audio_sink_sptr alsa_sink_fcn(int sampling_rate, const std::string& device_name, bool ok_to_block)
{
    return audio_sink_sptr(new audio_alsa_sink(sampling_rate, device_name, ok_to_block));
}

class alsa_sink_reg {
  public:
    alsa_sink_reg() { audio_register_sink(300, "alsa", alsa_sink_fcn); }
};
// Constructing this object during static initialization performs the registration. It has the same
// name as its class and hides it from here on.
alsa_sink_reg alsa_sink_reg;

// The device name in use; reads the verbose preference first, as the
// device is opened right after.
std::string device_name_and_verbose(const std::string& device_name)
{
    std::string name =
        device_name.empty() ? alsa_default_device_name("default_output_device") : device_name;
    CHATTY_DEBUG = alsa_verbose_preference();
    return name;
}

// Throws on failure so that the owning pointer in the sink never holds null. By then d_pcm is
// already constructed, so unwinding closes the device.
snd_pcm_sw_params_t* new_sw_params()
{
    snd_pcm_sw_params_t* p = nullptr;
    if (snd_pcm_sw_params_malloc(&p) < 0)
        throw std::bad_alloc();
    return p;
}

} // namespace

// Both signatures start out empty because the channel range is known only after refine; the input
// signature is replaced below. d_device_name is declared before d_pcm and therefore initialized
// first, which the opening of the device relies on.
audio_alsa_sink::audio_alsa_sink(int sampling_rate, std::string device_name, bool ok_to_block)
    : sx_sync_block("audio_alsa_sink", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(0, 0, 0)),
      d_device_name(device_name_and_verbose(device_name)),
      d_pcm("audio_alsa_sink", d_device_name, SND_PCM_STREAM_PLAYBACK),
      d_swparams(new_sw_params(), snd_pcm_sw_params_free), d_worker(nullptr), d_device_channels(0),
      d_min_chan(0), d_max_chan(0), d_special_case_mono_to_stereo(false), d_ok_to_block(ok_to_block)
{
    d_config.sampling_rate = static_cast<unsigned>(sampling_rate);
    d_config.nperiods = alsa_default_nperiods();
    d_config.period_time = alsa_default_period_time_us();

    // In nonblocking mode snd_pcm_writei returns -EAGAIN on a full device instead of waiting, and
    // write_buffer turns that into a drop.
    if (!d_ok_to_block)
        snd_pcm_nonblock(d_pcm.handle(), 1);

    d_pcm.refine(d_config, "broken configuration for playback", CHATTY_DEBUG, true, &d_min_chan,
                 &d_max_chan);
    unsigned min_chan = d_min_chan;
    // A device that takes no fewer than two channels still accepts a single input: a range of 2 to
    // 2 is announced as 1 to 2, and the flag makes check_topology install two channels for one
    // input.
    if (min_chan == 2) {
        min_chan = 1;
        d_special_case_mono_to_stereo = true;
    }
    set_input_signature(sx_make_io_signature(static_cast<int>(min_chan),
                                             static_cast<int>(d_max_chan), sizeof(float)));
    // Asks for work in multiples of the granted period, so that write_periods normally fills whole
    // periods.
    set_output_multiple(static_cast<int>(d_config.period_size));
}

audio_alsa_sink::~audio_alsa_sink() = default;

// Returns false when the device refuses the channel count and throws when the software parameters
// fail. nchan counts device channels, so one input on a stereo-only device compares as 2.
bool audio_alsa_sink::check_topology(int ninputs, int)
{
    const bool mono_to_stereo = ninputs == 1 && d_special_case_mono_to_stereo;
    const unsigned nchan = mono_to_stereo ? 2u : static_cast<unsigned>(ninputs);
    snd_pcm_t* handle = d_pcm.handle();

    snd_pcm_state_t state = snd_pcm_state(handle);
    // A stream already playing with the right count is left alone; installing again would
    // interrupt it.
    if (state == SND_PCM_STATE_RUNNING && nchan == d_device_channels)
        return true;
    if (state == SND_PCM_STATE_XRUN)
        snd_pcm_prepare(handle);

    // Another channel count on an installed configuration: the conversion
    // buffer and the device must both change, so start again from the full
    // configuration space.
    if (d_device_channels != 0 && nchan != d_device_channels) {
        // The stream must stop before its parameters can change. refine then resets d_hwparams,
        // which still holds the old channel count. The channel range was announced by the
        // constructor, so lo and hi are ignored.
        snd_pcm_drop(handle);
        unsigned lo = 0;
        unsigned hi = 0;
        d_pcm.refine(d_config, "broken configuration for playback", false, false, &lo, &hi);
    }

    if (!d_pcm.install(nchan))
        return false;
    d_device_channels = nchan;

    // Software parameters are read after the install, since they belong to the installed hardware
    // configuration. With 4 periods of 480 frames the start threshold becomes 4 * 480 / 2 = 960
    // frames.
    int err = snd_pcm_sw_params_current(handle, d_swparams.get());
    if (err < 0)
        d_pcm.bail("snd_pcm_sw_params_current", err);
    // Playback starts once half the device buffer is filled.
    err = snd_pcm_sw_params_set_start_threshold(
        handle, d_swparams.get(),
        static_cast<snd_pcm_uframes_t>(d_config.nperiods * d_config.period_size / 2));
    if (err < 0)
        d_pcm.bail("snd_pcm_sw_params_set_start_threshold", err);
    err = snd_pcm_sw_params(handle, d_swparams.get());
    if (err < 0)
        d_pcm.bail("snd_pcm_sw_params", err);

    // Room for one period in bytes: 480 frames of 16-bit stereo need 2 * 480 * 2 = 1920.
    d_buffer.assign(static_cast<size_t>(snd_pcm_format_size(d_config.format, 1)) *
                        d_config.period_size * nchan,
                    0);

    if (CHATTY_DEBUG)
        fprintf(stdout, "audio_alsa_sink[%s]: sample resolution = %d bits\n", snd_pcm_name(handle),
                snd_pcm_hw_params_get_sbits(d_pcm.hwparams()));

    // refine accepts one of two formats, so anything other than S16_LE here is S32_LE.
    if (d_config.format == SND_PCM_FORMAT_S16_LE)
        d_worker = mono_to_stereo ? &audio_alsa_sink::work_s16_1x2 : &audio_alsa_sink::work_s16;
    else
        d_worker = mono_to_stereo ? &audio_alsa_sink::work_s32_1x2 : &audio_alsa_sink::work_s32;
    return true;
}

int audio_alsa_sink::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    // d_worker stays null until a check_topology call has run to its end.
    if (!d_worker)
        throw std::runtime_error("audio_alsa_sink: work before check_topology");
    return (this->*d_worker)(noutput_items, input_items, output_items);
}

int audio_alsa_sink::work_s16(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>&)
{
    return write_periods<int16_t, false>(noutput_items, input_items);
}

int audio_alsa_sink::work_s16_1x2(int noutput_items, std::vector<const void*>& input_items,
                                  std::vector<void*>&)
{
    return write_periods<int16_t, true>(noutput_items, input_items);
}

int audio_alsa_sink::work_s32(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>&)
{
    return write_periods<int32_t, false>(noutput_items, input_items);
}

int audio_alsa_sink::work_s32_1x2(int noutput_items, std::vector<const void*>& input_items,
                                  std::vector<void*>&)
{
    return write_periods<int32_t, true>(noutput_items, input_items);
}

// Converts and writes whole periods; a count that is not a whole number of
// periods ends with a short one, so nothing beyond noutput_items is read.
template <typename S, bool mono_to_stereo>
int audio_alsa_sink::write_periods(int noutput_items, std::vector<const void*>& input_items)
{
    if (noutput_items <= 0)
        return 0;
    const unsigned nchan = mono_to_stereo ? 2u : static_cast<unsigned>(input_items.size());
    // d_buffer was sized for the installed channels; more inputs than that would write past its
    // end.
    if (nchan * sizeof(S) * d_config.period_size > d_buffer.size())
        throw std::runtime_error("audio_alsa_sink: more inputs than configured channels");
    S* buf = reinterpret_cast<S*>(d_buffer.data());
    const int period = static_cast<int>(d_config.period_size);
    int n = 0;
    while (n < noutput_items) {
        // With a period of 480, a request for 1000 frames is written as 480, 480 and 40.
        const int frames = std::min(period, noutput_items - n);
        if (mono_to_stereo) {
            const float* in = static_cast<const float*>(input_items[0]) + n;
            for (int i = 0; i < frames; i++) {
                S s = sigmill::detail::sample_from_float<S>(in[i]);
                // Both samples of the stereo frame carry the same value, so frame i occupies
                // elements 2i and 2i + 1.
                buf[2 * i] = s;
                buf[2 * i + 1] = s;
            }
        } else {
            // Each pass fills one channel with a stride of nchan: with two channels, frame 3 of
            // channel 1 lands at index 3 * 2 + 1 = 7.
            for (unsigned c = 0; c < nchan; c++) {
                const float* in = static_cast<const float*>(input_items[c]) + n;
                for (int i = 0; i < frames; i++)
                    buf[i * nchan + c] = sigmill::detail::sample_from_float<S>(in[i]);
            }
        }
        // An unrecoverable error ends the stream, even if earlier periods of this call were
        // written. Frames dropped by a full device still count as consumed.
        if (!write_buffer(buf, static_cast<unsigned>(frames), nchan * sizeof(S)))
            return SX_WORK_FINISHED;
        n += frames;
    }
    return n;
}

// Repeats snd_pcm_writei until all frames are taken, as one call may accept only part of them.
// Returns false only when recover gives up.
bool audio_alsa_sink::write_buffer(const void* vbuffer, unsigned nframes, unsigned sizeof_frame)
{
    const unsigned char* buffer = static_cast<const unsigned char*>(vbuffer);
    snd_pcm_t* handle = d_pcm.handle();
    while (nframes > 0) {
        snd_pcm_sframes_t r = snd_pcm_writei(handle, buffer, nframes);
        if (r == -EAGAIN) {
            if (d_ok_to_block)
                continue;
            return true; // a full device drops the rest of the period
        }
        if (r < 0) {
            if (!d_pcm.recover(r, "aU", "snd_pcm_prepare failed. Can't recover from underrun",
                               "snd_pcm_writei failed"))
                return false;
            // buffer and nframes are unchanged, so the recovered device is given the same frames
            // again.
            continue;
        }
        // r counts frames while buffer moves in bytes: 100 frames of 16-bit stereo advance it by
        // 400.
        buffer += r * sizeof_frame;
        nframes -= static_cast<unsigned>(r);
    }
    return true;
}
