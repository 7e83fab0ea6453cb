#pragma once
// The device side that the ALSA sink and source share: an owned PCM handle
// with its hardware parameters, the configuration steps that come before
// the channel count is known, and the installation once it is.

#include <alsa/asoundlib.h>

#include <string>

namespace sigmill {
namespace detail {

// The settings of a device configuration, as requested and as granted.
struct alsa_config {
    unsigned sampling_rate = 0; // samples per second; replaced by the granted rate
    unsigned nperiods = 0;
    unsigned period_time = 0; // microseconds
    snd_pcm_uframes_t period_size = 0;
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
};

// An open PCM and its hardware-parameter container. Messages name the block
// (tag) and the PCM. The destructor drops a running stream and closes the
// handle, so a failed construction releases what it opened.
class alsa_pcm {
  public:
    // Opens the device; on failure writes "<tag>[<device>]: <reason>" and
    // throws std::runtime_error(tag).
    alsa_pcm(const char* tag, const std::string& device_name, snd_pcm_stream_t stream);
    ~alsa_pcm();
    alsa_pcm(const alsa_pcm&) = delete;
    alsa_pcm& operator=(const alsa_pcm&) = delete;

    snd_pcm_t* handle() const { return d_handle; }
    snd_pcm_hw_params_t* hwparams() const { return d_hwparams; }
    const char* tag() const { return d_tag; }

    // "<tag>[<pcm>]: <msg>: <ALSA text>" on the standard error stream.
    void output_error_msg(const char* msg, int err) const;
    // output_error_msg, then std::runtime_error(tag).
    [[noreturn]] void bail(const char* msg, int err) const;

    // Refines the full configuration space: access, format, rate, periods
    // and period time (everything but the channel count), granting what the
    // device allows. Reports through bail; any_text names a refused space.
    // Returns the channel range, each end limited to 1000. The dump and the
    // rate warning are written only when asked for.
    void refine(alsa_config& config, const char* any_text, bool verbose, bool report_rate,
                unsigned* min_chan, unsigned* max_chan);

    // Sets the channel count and installs the hardware parameters; false
    // after the message on refusal.
    bool install(unsigned channels);

    // Handles r, a negative result of a read or write other than -EAGAIN:
    // an under- or overrun (-EPIPE) is marked with xrun_mark and the device
    // prepared again, a suspended device is resumed. True when the transfer
    // may go on; false after the message of an error it cannot recover from
    // (prepare_text for a failed prepare, op_text for any other error).
    bool recover(long r, const char* xrun_mark, const char* prepare_text,
                 const char* op_text) const;

  private:
    const char* d_tag;
    snd_pcm_t* d_handle;
    snd_pcm_hw_params_t* d_hwparams;
};

// The configured nperiods (at least 2) and period time in microseconds (more
// than 1 ms) of section "audio_alsa", and its device option with default
// "hw:0,0".
unsigned alsa_default_nperiods();
unsigned alsa_default_period_time_us();
std::string alsa_default_device_name(const char* option);
bool alsa_verbose_preference();

} // namespace detail
} // namespace sigmill
