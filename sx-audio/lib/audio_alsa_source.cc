/*
 * Registers the "alsa" source backend and records from an ALSA device into float outputs. The
 * constructor opens the device and refines its settings, check_topology installs them for the
 * connected outputs and chooses the worker, and work calls it through d_worker. Each worker runs
 * read_period, which has read_buffer fill d_buffer with interleaved device samples and then splits
 * them into the outputs, or averages pairs into one. The installed count in d_hw_nchan ties the
 * device and the buffer together, so check_topology must succeed before work is called.
 */
#include <audio_alsa_source.h>

#include <audio_registry.h>
#include <sample_conversion.h>
#include <sx_io_signature.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

using sigmill::detail::alsa_default_device_name;
using sigmill::detail::alsa_default_nperiods;
using sigmill::detail::alsa_default_period_time_us;
using sigmill::detail::alsa_verbose_preference;
using sigmill::detail::sample_to_float;

namespace {

// The verbose setting of the most recently constructed source, for all sources.
std::atomic<bool> CHATTY_DEBUG{false};

// Shared by the first refine in the constructor and the repeated one in check_topology, so both
// report a refused configuration space alike.
constexpr const char* ANY_TEXT = "broken configuration for capture";

// Matches the factory signature that audio_register_source takes; the returned pointer owns the
// new source.
audio_source_sptr alsa_source_fcn(int sampling_rate, const std::string& device_name,
                                  bool ok_to_block)
{
    return audio_source_sptr(new audio_alsa_source(sampling_rate, device_name, ok_to_block));
}

class alsa_source_reg {
  public:
    alsa_source_reg() { audio_register_source(300, "alsa", alsa_source_fcn); }
};
// Constructing this object during static initialization performs the registration; its name hides
// the class of the same name.
alsa_source_reg alsa_source_reg;

// Runs in the initializer of d_device_name, ahead of the opening of the device, and sets
// CHATTY_DEBUG in time for the refine call in the constructor body.
std::string device_name_and_verbose(const std::string& device_name)
{
    std::string name =
        device_name.empty() ? alsa_default_device_name("default_input_device") : device_name;
    CHATTY_DEBUG = alsa_verbose_preference();
    return name;
}

// The mean of a pair, summed without overflow and truncated toward zero.
inline float mean_to_float(int16_t a, int16_t b)
{
    // The pair is averaged as integers in a wider type: 32767 + 32767 = 65534 does not fit in 16
    // bits, but its half does. A pair of -3 and 0 gives -1. The overload is chosen by the sample
    // type of read_period.
    return sample_to_float(static_cast<int16_t>((int32_t(a) + int32_t(b)) / 2));
}
inline float mean_to_float(int32_t a, int32_t b)
{
    return sample_to_float(static_cast<int32_t>((int64_t(a) + int64_t(b)) / 2));
}

} // namespace

// The last argument is unnamed and has no effect: the device stays in the blocking mode it was
// opened in, so reads wait for data. The output signature is set once refine has returned the
// channel range.
audio_alsa_source::audio_alsa_source(int sampling_rate, std::string device_name, bool)
    : sx_sync_block("audio_alsa_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(0, 0, 0)),
      d_device_name(device_name_and_verbose(device_name)),
      d_pcm("audio_alsa_source", d_device_name, SND_PCM_STREAM_CAPTURE), d_worker(nullptr),
      d_hw_nchan(0), d_special_case_stereo_to_mono(false)
{
    d_config.sampling_rate = static_cast<unsigned>(sampling_rate);
    d_config.nperiods = alsa_default_nperiods();
    d_config.period_time = alsa_default_period_time_us();

    unsigned min_chan = 0;
    unsigned max_chan = 0;
    d_pcm.refine(d_config, ANY_TEXT, CHATTY_DEBUG, true, &min_chan, &max_chan);
    // A stereo-only device is announced as accepting one output too, so a range of 2 to 2 becomes
    // 1 to 2. check_topology then installs two channels and selects an averaging worker.
    if (min_chan == 2) {
        min_chan = 1;
        d_special_case_stereo_to_mono = true;
    }
    set_output_signature(sx_make_io_signature(static_cast<int>(min_chan),
                                              static_cast<int>(max_chan), sizeof(float)));
    // Asks for output space in multiples of the granted period, which is the most that read_period
    // delivers per call.
    set_output_multiple(static_cast<int>(d_config.period_size));
}

audio_alsa_source::~audio_alsa_source() = default;

// Returns false when the device refuses the channel count. nchan counts device channels, so a
// single output on a stereo-only device compares as 2.
bool audio_alsa_source::check_topology(int, int noutputs)
{
    const bool stereo_to_mono = noutputs == 1 && d_special_case_stereo_to_mono;
    const int nchan = stereo_to_mono ? 2 : noutputs;
    snd_pcm_t* handle = d_pcm.handle();

    snd_pcm_state_t state = snd_pcm_state(handle);
    // A capture already running with the right count goes on undisturbed, without losing frames to
    // a new install.
    if (state == SND_PCM_STATE_RUNNING && nchan == d_hw_nchan)
        return true;
    // An overrun device has stopped; preparing it takes it out of that state before the steps
    // below.
    if (state == SND_PCM_STATE_XRUN)
        snd_pcm_prepare(handle);

    // Another channel count on an installed configuration: start again from
    // the full configuration space, so device and buffer change together.
    if (d_hw_nchan != 0 && nchan != d_hw_nchan) {
        // Parameters cannot change while the stream runs, and pending frames have the old layout,
        // so they are discarded. The channel range is already announced, so lo and hi are ignored.
        snd_pcm_drop(handle);
        unsigned lo = 0;
        unsigned hi = 0;
        d_pcm.refine(d_config, ANY_TEXT, false, false, &lo, &hi);
    }

    if (!d_pcm.install(static_cast<unsigned>(nchan)))
        return false;
    // Recorded only after the device accepted the count, since read_period compares its outputs
    // with it.
    d_hw_nchan = nchan;

    // One period in bytes: 480 frames of 32-bit stereo need 4 * 480 * 2 = 3840.
    d_buffer.assign(static_cast<size_t>(snd_pcm_format_size(d_config.format, 1)) *
                        d_config.period_size * static_cast<size_t>(nchan),
                    0);

    if (CHATTY_DEBUG)
        fprintf(stdout, "audio_alsa_source[%s]: sample resolution = %d bits\n",
                snd_pcm_name(handle), snd_pcm_hw_params_get_sbits(d_pcm.hwparams()));

    // refine accepts S32_LE or S16_LE, so the else branch means 32-bit samples. The worker's
    // sample type must match the format, as d_buffer is reinterpreted as that type.
    if (d_config.format == SND_PCM_FORMAT_S16_LE)
        d_worker = stereo_to_mono ? &audio_alsa_source::work_s16_2x1 : &audio_alsa_source::work_s16;
    else
        d_worker = stereo_to_mono ? &audio_alsa_source::work_s32_2x1 : &audio_alsa_source::work_s32;
    return true;
}

int audio_alsa_source::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    // d_worker is null until check_topology has succeeded once.
    if (!d_worker)
        throw std::runtime_error("audio_alsa_source: work before check_topology");
    return (this->*d_worker)(noutput_items, input_items, output_items);
}

int audio_alsa_source::work_s16(int noutput_items, std::vector<const void*>&,
                                std::vector<void*>& output_items)
{
    return read_period<int16_t, false>(noutput_items, output_items);
}

int audio_alsa_source::work_s16_2x1(int noutput_items, std::vector<const void*>&,
                                    std::vector<void*>& output_items)
{
    return read_period<int16_t, true>(noutput_items, output_items);
}

int audio_alsa_source::work_s32(int noutput_items, std::vector<const void*>&,
                                std::vector<void*>& output_items)
{
    return read_period<int32_t, false>(noutput_items, output_items);
}

int audio_alsa_source::work_s32_2x1(int noutput_items, std::vector<const void*>&,
                                    std::vector<void*>& output_items)
{
    return read_period<int32_t, true>(noutput_items, output_items);
}

// Reads one period, or fewer frames when noutput_items is shorter, so that
// nothing is read that the outputs cannot take.
template <typename S, bool stereo_to_mono>
int audio_alsa_source::read_period(int noutput_items, std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return 0;
    const unsigned hw_nchan = stereo_to_mono ? 2u : static_cast<unsigned>(output_items.size());
    // The counts must be equal, because the device fills frames of d_hw_nchan samples whatever the
    // outputs are. Were two channels installed and one assumed, the buffer offsets and the
    // de-interleaving would both be wrong.
    if (hw_nchan != static_cast<unsigned>(d_hw_nchan))
        throw std::runtime_error("audio_alsa_source: outputs differ from configured channels");
    // Limits the read to what d_buffer holds: with a period of 480, a request for 1920 frames
    // delivers 480 and leaves the rest to later calls.
    const int frames = std::min(noutput_items, static_cast<int>(d_config.period_size));
    S* buf = reinterpret_cast<S*>(d_buffer.data());
    // On an unrecoverable error the stream ends and nothing is converted, so a partly filled
    // buffer does not reach the outputs.
    if (!read_buffer(buf, static_cast<unsigned>(frames), hw_nchan * sizeof(S)))
        return SX_WORK_FINISHED;
    if (stereo_to_mono) {
        float* out = static_cast<float*>(output_items[0]);
        for (int i = 0; i < frames; i++)
            out[i] = mean_to_float(buf[2 * i], buf[2 * i + 1]);
    } else {
        // Takes every hw_nchan-th sample for one output: with two channels, output 1 reads indices
        // 1, 3, 5 and so on.
        for (unsigned c = 0; c < hw_nchan; c++) {
            float* out = static_cast<float*>(output_items[c]);
            for (int i = 0; i < frames; i++)
                out[i] = sample_to_float(buf[i * hw_nchan + c]);
        }
    }
    return frames;
}

// Repeats snd_pcm_readi until all nframes have arrived, as one call may return fewer. Returns
// false only when recover gives up.
bool audio_alsa_source::read_buffer(void* vbuffer, unsigned nframes, unsigned sizeof_frame)
{
    unsigned char* buffer = static_cast<unsigned char*>(vbuffer);
    snd_pcm_t* handle = d_pcm.handle();
    while (nframes > 0) {
        snd_pcm_sframes_t r = snd_pcm_readi(handle, buffer, nframes);
        // No data yet is not an error here; the read is simply tried again.
        if (r == -EAGAIN)
            continue;
        if (r < 0) {
            if (!d_pcm.recover(r, "aO", "snd_pcm_prepare failed. Can't recover from overrun",
                               "snd_pcm_readi failed"))
                return false;
            // Frames read before the interruption stay in the buffer and reading goes on behind
            // them, so the recording may have a gap at this point.
            continue;
        }
        // r counts frames while buffer moves in bytes: 100 frames of 32-bit stereo advance it by
        // 800.
        buffer += r * sizeof_frame;
        nframes -= static_cast<unsigned>(r);
    }
    return true;
}
