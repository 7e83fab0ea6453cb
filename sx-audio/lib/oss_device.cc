/*
 * Opens a sound device and sets it up for 16-bit stereo, making its device calls through a table
 * that can be swapped. The constructor opens the device, configure then negotiates the format, and
 * the destructor closes through whichever table is installed at that moment. Separately,
 * oss_chunk_size turns the latency preference into a transfer size.
 */
#include <oss_device.h>

#include <sx_prefs.h>

#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace sigmill {
namespace detail {

namespace {

// open and ioctl are variadic in the system headers, so they need fixed-signature wrappers to fit
// the table; read, write and close fit as they are.
int system_open(const char* path, int flags)
{
    return ::open(path, flags);
}
int system_ioctl(int fd, unsigned long request, int* arg)
{
    return ::ioctl(fd, request, arg);
}

const oss_io_calls system_calls = {system_open, system_ioctl, ::read, ::write, ::close};
const oss_io_calls* current_calls = &system_calls;

} // namespace

const oss_io_calls& oss_io()
{
    return *current_calls;
}

void set_oss_io(const oss_io_calls* calls)
{
    current_calls = calls ? calls : &system_calls;
}

oss_device::oss_device(const char* tag, const std::string& device_name, int flags)
    : d_tag(tag), d_device_name(device_name), d_fd(-1)
{
    d_fd = oss_io().open(d_device_name.c_str(), flags);
    if (d_fd < 0) {
        fprintf(stderr, "%s: ", d_tag);
        perror(d_device_name.c_str());
        throw std::runtime_error(d_tag);
    }
}

oss_device::~oss_device()
{
    oss_io().close(d_fd);
}

void oss_device::configure(int sampling_rate)
{
    const char* dev = d_device_name.c_str();

    int format = AFMT_S16_LE;
    // The driver writes its choice back into the argument, so the request is kept for the
    // comparison below.
    int orig_format = format;
    if (oss_io().ioctl(d_fd, SNDCTL_DSP_SETFMT, &format) < 0) {
        fprintf(stderr, "%s: %s ioctl failed\n", d_tag, dev);
        perror(dev);
        throw std::runtime_error(d_tag);
    }
    if (format != orig_format) {
        fprintf(stderr, "%s: unable to support format %d\n", d_tag, orig_format);
        fprintf(stderr, "  card requested %d instead.\n", format);
    }

    int channels = 2;
    // A call that succeeds but writes back another channel count is refused like a failed one.
    if (oss_io().ioctl(d_fd, SNDCTL_DSP_CHANNELS, &channels) < 0 || channels != 2) {
        std::string what = std::string(d_tag) + ": could not set STEREO mode";
        perror(what.c_str());
        throw std::runtime_error(d_tag);
    }

    int speed = sampling_rate;
    if (oss_io().ioctl(d_fd, SNDCTL_DSP_SPEED, &speed) < 0) {
        fprintf(stderr, "%s: %s: invalid sampling_rate %d\n", d_tag, dev, sampling_rate);
        // A refused rate is not fatal yet: 8000 is tried once, and only its failure throws.
        speed = 8000;
        if (oss_io().ioctl(d_fd, SNDCTL_DSP_SPEED, &speed) < 0) {
            fprintf(stderr, "%s: failed to set sampling_rate to 8000\n", d_tag);
            throw std::runtime_error(d_tag);
        }
    }
}

int oss_chunk_size(int sampling_rate)
{
    double latency = sx_prefs::singleton()->get_double("audio_oss", "latency", 0.005);
    // NaN and infinities are no durations: they take the floor too.
    if (!(latency >= 0.001 && std::isfinite(latency)))
        latency = 0.001;
    // Truncates: 0.005 s at 44100 Hz is 220.5 and gives 220, while a latency of 0, raised to
    // 0.001, gives 44.
    return static_cast<int>(latency * sampling_rate);
}

} // namespace detail
} // namespace sigmill
