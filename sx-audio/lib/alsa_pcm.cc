/*
 * Opens and configures an ALSA PCM for a playback or capture block, and reads the defaults of
 * those blocks from the preferences. A block constructs alsa_pcm, calls refine to narrow
 * d_hwparams step by step, then install to add the channel count and commit the result to the
 * device. The order matters, because each step restricts what the later ones can be granted. While
 * samples flow, recover decides whether a failed transfer may be repeated. Errors in opening and
 * refining throw with the tag as text, whereas install and recover report failure by returning
 * false.
 */
#include <alsa_pcm.h>

#include <sx_prefs.h>
#include <sxi_alsa_impl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace sigmill {
namespace detail {

namespace {

// The two formats the blocks convert to, in order of preference.
snd_pcm_format_t acceptable_formats[] = {SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE};
constexpr unsigned NELEMS_ACCEPTABLE = 2;

} // namespace

alsa_pcm::alsa_pcm(const char* tag, const std::string& device_name, snd_pcm_stream_t stream)
    : d_tag(tag), d_handle(nullptr), d_hwparams(nullptr)
{
    int err = snd_pcm_open(&d_handle, device_name.c_str(), stream, 0);
    // There is no PCM to ask for its name yet, so this message takes the requested device name
    // where output_error_msg calls snd_pcm_name.
    if (err < 0) {
        d_handle = nullptr;
        fprintf(stderr, "%s[%s]: %s\n", d_tag, device_name.c_str(), snd_strerror(err));
        throw std::runtime_error(d_tag);
    }
    if (snd_pcm_hw_params_malloc(&d_hwparams) < 0) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed by hand here.
        snd_pcm_close(d_handle);
        throw std::bad_alloc();
    }
}

alsa_pcm::~alsa_pcm()
{
    // Dropping stops the stream at once and discards the frames still pending.
    if (snd_pcm_state(d_handle) == SND_PCM_STATE_RUNNING)
        snd_pcm_drop(d_handle);
    snd_pcm_close(d_handle);
    snd_pcm_hw_params_free(d_hwparams);
}

void alsa_pcm::output_error_msg(const char* msg, int err) const
{
    fprintf(stderr, "%s[%s]: %s: %s\n", d_tag, snd_pcm_name(d_handle), msg, snd_strerror(err));
}

void alsa_pcm::bail(const char* msg, int err) const
{
    output_error_msg(msg, err);
    throw std::runtime_error(d_tag);
}

void alsa_pcm::refine(alsa_config& config, const char* any_text, bool verbose, bool report_rate,
                      unsigned* min_chan, unsigned* max_chan)
{
    int err = snd_pcm_hw_params_any(d_handle, d_hwparams);
    if (err < 0)
        bail(any_text, err);
    if (verbose)
        sxi_alsa_dump_hw_params(d_handle, d_hwparams, stdout);

    unsigned lo = 0;
    unsigned hi = 0;
    snd_pcm_hw_params_get_channels_min(d_hwparams, &lo);
    snd_pcm_hw_params_get_channels_max(d_hwparams, &hi);
    *min_chan = lo < 1000 ? lo : 1000;
    *max_chan = hi < 1000 ? hi : 1000;

    snd_pcm_access_mask_t* access_mask;
    snd_pcm_access_mask_alloca(&access_mask);
    snd_pcm_access_mask_none(access_mask);
    // Interleaved read/write is the one access offered, because the blocks transfer with
    // snd_pcm_writei and snd_pcm_readi.
    snd_pcm_access_mask_set(access_mask, SND_PCM_ACCESS_RW_INTERLEAVED);
    err = snd_pcm_hw_params_set_access_mask(d_handle, d_hwparams, access_mask);
    if (err < 0)
        bail("failed to set access mask", err);

    // A refusal comes back as false without an ALSA error code, so this throws directly instead of
    // going through bail.
    if (!sxi_alsa_pick_acceptable_format(d_handle, d_hwparams, acceptable_formats,
                                         NELEMS_ACCEPTABLE, &config.format, d_tag, verbose))
        throw std::runtime_error(d_tag);

    // The call below overwrites sampling_rate with the granted rate, so the request is kept for
    // the comparison. When refine is repeated on the same config, the request is the rate granted
    // before.
    const unsigned requested_rate = config.sampling_rate;
    err = snd_pcm_hw_params_set_rate_near(d_handle, d_hwparams, &config.sampling_rate, nullptr);
    if (err < 0)
        bail("failed to set rate near", err);
    if (report_rate && config.sampling_rate != requested_rate) {
        fprintf(stderr, "%s[%s]: unable to support sampling rate %d\n", d_tag,
                snd_pcm_name(d_handle), static_cast<int>(requested_rate));
        fprintf(stderr, "  card requested %d instead.\n", static_cast<int>(config.sampling_rate));
    }

    // Keep the duration of the whole buffer when the period count moves
    // into the device's range.
    unsigned min_periods = 0;
    unsigned max_periods = 0;
    int dir = 0;
    snd_pcm_hw_params_get_periods_min(d_hwparams, &min_periods, &dir);
    snd_pcm_hw_params_get_periods_max(d_hwparams, &max_periods, &dir);
    unsigned orig_nperiods = config.nperiods;
    unsigned nperiods = orig_nperiods;
    if (nperiods < min_periods)
        nperiods = min_periods;
    if (nperiods > max_periods)
        nperiods = max_periods;
    // With 4 periods of 10000 us requested and a device maximum of 2, the period becomes 10000 * 4
    // / 2 = 20000 us, still 40 ms in all. The test avoids a division by zero.
    if (nperiods != 0)
        config.period_time = config.period_time * orig_nperiods / nperiods;
    config.nperiods = nperiods;

    err = snd_pcm_hw_params_set_periods(d_handle, d_hwparams, config.nperiods, 0);
    if (err < 0)
        bail("set_periods failed", err);

    dir = 0;
    err = snd_pcm_hw_params_set_period_time_near(d_handle, d_hwparams, &config.period_time, &dir);
    if (err < 0)
        bail("set_period_time_near failed", err);

    dir = 0;
    // The size in frames is read last, once rate and period time are set; ALSA returns an error
    // while more than one size is still possible.
    err = snd_pcm_hw_params_get_period_size(d_hwparams, &config.period_size, &dir);
    if (err < 0)
        bail("get_period_size failed", err);
}

bool alsa_pcm::install(unsigned channels)
{
    int err = snd_pcm_hw_params_set_channels(d_handle, d_hwparams, channels);
    if (err < 0) {
        output_error_msg("set_channels failed", err);
        return false;
    }
    // Success also leaves the device prepared, so callers need no snd_pcm_prepare of their own
    // after an install.
    err = snd_pcm_hw_params(d_handle, d_hwparams);
    if (err < 0) {
        output_error_msg("snd_pcm_hw_params failed", err);
        return false;
    }
    return true;
}

bool alsa_pcm::recover(long r, const char* xrun_mark, const char* prepare_text,
                       const char* op_text) const
{
    // Neither recovery transfers any frames: on true the caller has to repeat the transfer that
    // failed.
    if (r == -EPIPE) {
        fputs(xrun_mark, stderr);
        int err = snd_pcm_prepare(d_handle);
        if (err < 0) {
            output_error_msg(prepare_text, err);
            return false;
        }
        return true;
    }
    if (r == -ESTRPIPE) {
        int err = snd_pcm_resume(d_handle);
        if (err < 0) {
            output_error_msg("failed to resume from suspend", err);
            return false;
        }
        return true;
    }
    output_error_msg(op_text, static_cast<int>(r));
    return false;
}

unsigned alsa_default_nperiods()
{
    long n = sx_prefs::singleton()->get_long("audio_alsa", "nperiods", 4);
    // The comparison is made on the signed value, so a negative setting gives 2 and not a huge
    // unsigned count.
    return n < 2 ? 2u : static_cast<unsigned>(n);
}

unsigned alsa_default_period_time_us()
{
    double t = sx_prefs::singleton()->get_double("audio_alsa", "period_time", 0.010);
    // NaN and infinities are no durations: they take the floor too.
    if (!(t > 0.001 && std::isfinite(t)))
        t = 0.001;
    // Seconds become microseconds: the default 0.010 gives 10000 and the floor 0.001 gives 1000.
    return static_cast<unsigned>(t * 1e6);
}

std::string alsa_default_device_name(const char* option)
{
    return sx_prefs::singleton()->get_string("audio_alsa", option, "hw:0,0");
}

bool alsa_verbose_preference()
{
    return sx_prefs::singleton()->get_bool("audio_alsa", "verbose", false);
}

} // namespace detail
} // namespace sigmill
