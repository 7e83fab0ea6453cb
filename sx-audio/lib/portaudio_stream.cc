/*
 * Brings up PortAudio for one block, chooses a device and runs a one-way callback stream beside a
 * ring of float samples. Construction initialises the library and fixes the device; each open then
 * replaces the stream and the ring, sizing them from the rate and channel count. The ring's fill
 * levels can be asked for only once open has made it. Failures in construction throw, whereas a
 * refused open is reported and returns false.
 */
#include <portaudio_stream.h>

#include <sxi_portaudio_impl.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sigmill {
namespace detail {

namespace {

// The buffer length in seconds: 1024 frames at 48000.
constexpr double BUFFER_SECONDS = 0.0213333333;

} // namespace

portaudio_stream::session::session(const portaudio_stream& owner)
{
    // When this fails and throws, the session's destructor does not run, so Terminate is called
    // only after an Initialize that succeeded.
    PaError err = pa().Initialize();
    if (err != paNoError)
        owner.bail("Initialize failed", err);
}

portaudio_stream::session::~session()
{
    pa().Terminate();
}

// d_session is declared after d_tag and d_device_name because its failure message reads them. A
// throw from the body still destroys it, which terminates PortAudio.
portaudio_stream::portaudio_stream(const char* tag, const std::string& device_name, bool output,
                                   bool verbose)
    : d_ringbuffer_ready(false), d_tag(tag), d_device_name(device_name), d_verbose(verbose),
      d_session(*this), d_portaudio_buffer_size_frames(0), d_stream(nullptr), d_output(output),
      d_nchan(0)
{
    std::memset(&d_params, 0, sizeof(d_params));
    if (d_verbose)
        sxi_print_devices();
    const int count = pa().GetDeviceCount();
    if (count < 0)
        bail("Pa Device count failed", 0);
    if (count == 0)
        bail("no devices available", 0);
    choose_device(output);
}

portaudio_stream::~portaudio_stream()
{
    if (d_stream) {
        // Stopping first lets queued buffers play out. The session member is destroyed after this
        // body, so Terminate follows the close.
        pa().StopStream(d_stream);
        pa().CloseStream(d_stream);
    }
}

void portaudio_stream::output_error_msg(const char* msg, int err) const
{
    fprintf(stderr, "%s[%s]: %s: %s\n", d_tag, d_device_name.c_str(), msg, Pa_GetErrorText(err));
}

void portaudio_stream::bail(const char* msg, int err) const
{
    output_error_msg(msg, err);
    throw std::runtime_error(d_tag);
}

void portaudio_stream::choose_device(bool output)
{
    auto channels = [output](const PaDeviceInfo* info) {
        return output ? info->maxOutputChannels : info->maxInputChannels;
    };
    auto host_name = [this](const PaDeviceInfo* info) {
        const PaHostApiInfo* host = pa().GetHostApiInfo(info->hostApi);
        if (!host)
            bail("no host API record for the device", 0);
        return host->name;
    };
    PaDeviceIndex device = paNoDevice;
    const PaDeviceInfo* info = nullptr;
    if (d_device_name.empty()) {
        if (output)
            fprintf(stderr, "\nUsing Default Device\n");
        device = output ? pa().GetDefaultOutputDevice() : pa().GetDefaultInputDevice();
        if (device == paNoDevice)
            bail("no default device", 0);
        info = pa().GetDeviceInfo(device);
        if (!info)
            bail("no device record for the default device", 0);
        fprintf(stderr, "%s is the chosen device using %s as the host\n", info->name,
                host_name(info));
    } else {
        if (output)
            fprintf(stderr, "\nTest Devices\n");
        const int count = pa().GetDeviceCount();
        for (int i = 0; i < count; i++) {
            const PaDeviceInfo* candidate = pa().GetDeviceInfo(i);
            if (!candidate)
                continue;
            fprintf(stderr, "Testing device name: %s", candidate->name);
            if (channels(candidate) <= 0) {
                fprintf(stderr, "\n");
                continue;
            }
            // A case-sensitive substring is enough and the first match wins: "USB" picks "USB
            // Audio" even if a later device is named exactly "USB".
            if (std::strstr(candidate->name, d_device_name.c_str())) {
                fprintf(stderr, "  Chosen!\n");
                fprintf(stderr, "%s using %s as the host\n", d_device_name.c_str(),
                        host_name(candidate));
                fflush(stderr);
                device = i;
                info = candidate;
                break;
            }
            fprintf(stderr, "\n");
            fflush(stderr);
        }
        if (!info)
            bail("Failed to find specified device name", 0);
    }
    d_params.device = device;
    // Holds the device's limit until open overwrites it with the count in use. max_channels reads
    // this field, so a block must take its limit before the first open.
    d_params.channelCount = channels(info);
    d_params.sampleFormat = paFloat32;
    d_params.suggestedLatency =
        output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
    d_params.hostApiSpecificStreamInfo = nullptr;
}

void portaudio_stream::close_stream()
{
    if (d_stream) {
        // Closing without a stop discards pending buffers. The ring is dropped only afterwards,
        // since the callback may use it until the stream is closed.
        pa().CloseStream(d_stream);
        d_stream = nullptr;
    }
    d_reader.reset();
    d_writer.reset();
}

bool portaudio_stream::open(int nchan, unsigned sampling_rate, PaStreamCallback* callback,
                            void* user_data)
{
    // Also a stream that failed to start is closed, not only an active one.
    close_stream();
    d_nchan = nchan;
    d_params.channelCount = nchan;
    const double rate = static_cast<double>(sampling_rate);
    // Rounds to the nearest frame: 48000 * 0.0213333333 is just under 1024, which truncation alone
    // would make 1023; 44100 gives 941.
    d_portaudio_buffer_size_frames = static_cast<int>(rate * BUFFER_SECONDS + 0.5);
    fprintf(stderr, "Latency = %8.5f, requested sampling_rate = %g\n", BUFFER_SECONDS, rate);
    PaError err = pa().OpenStream(
        &d_stream, d_output ? nullptr : &d_params, d_output ? &d_params : nullptr, rate,
        static_cast<unsigned long>(d_portaudio_buffer_size_frames), paClipOff, callback, user_data);
    if (err != paNoError) {
        // Cleared so that neither close_stream nor the destructor acts on a stream that did not
        // open.
        d_stream = nullptr;
        output_error_msg("OpenStream failed", err);
        return false;
    }
    fprintf(stderr, "d_portaudio_buffer_size_frames = %d\n", d_portaudio_buffer_size_frames);
    // The ring must exist before StartStream, as the callback can run before that call returns.
    create_ringbuffer();
    err = pa().StartStream(d_stream);
    if (err != paNoError) {
        // The opened stream stays in d_stream; the next open or the destructor closes it.
        output_error_msg("StartStream failed", err);
        return false;
    }
    return true;
}

void portaudio_stream::create_ringbuffer()
{
    // Counts single floats, not frames: buffers of 1024 frames with 2 channels give 8192 items,
    // which is 4096 frames.
    const int nitems = d_portaudio_buffer_size_frames * d_nchan * 4;
    if (d_verbose)
        fprintf(stderr, "ring buffer size  = %d frames\n", nitems / d_nchan);
    d_ringbuffer_ready = false;
    d_writer = sx_make_buffer(nitems, sizeof(float), sx_block_sptr());
    d_reader = sx_buffer_add_reader(d_writer, 0, sx_block_sptr());
}

int portaudio_stream::space_available() const
{
    boost::lock_guard<boost::mutex> guard(d_writer->buffer_mutex());
    return d_writer->space_available();
}

int portaudio_stream::items_available() const
{
    // The reader's level is taken under the writer's mutex too, and like the ring's size it counts
    // floats, not frames.
    boost::lock_guard<boost::mutex> guard(d_writer->buffer_mutex());
    return d_reader->items_available();
}

} // namespace detail
} // namespace sigmill
