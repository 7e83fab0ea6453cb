/*
 * Moves float samples between JACK's real-time callback and a block's work thread. The constructor
 * connects to the server and makes the port and the ring, but the callback runs only after
 * activate. From then on the two sides share the ring: the callback wakes work through
 * signal_ready, and work sleeps in wait_until, which also notices the flag set by on_shutdown.
 */
#include <jack_endpoint.h>

#include <boost/thread/thread.hpp>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <unistd.h>

namespace sigmill {
namespace detail {

namespace {

// How long work sleeps before it looks for a stop or a shutdown again.
constexpr long WAIT_SLICE_NS = 20 * 1000 * 1000;

} // namespace

jack_endpoint::jack_endpoint(const char* tag, const std::string& device_name, const char* port_name,
                             unsigned long port_flags, JackProcessCallback process, void* arg,
                             int sampling_rate)
    : d_tag(tag), d_device_name(device_name), d_client(nullptr), d_port(nullptr), d_ring(nullptr),
      d_period(0), d_shut_down(false)
{
    // The condition runs on the monotonic clock, the one wait_until builds its deadlines from, so
    // a change of the system time neither stretches nor cuts a wait.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&d_ready_cond, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&d_ready_mutex, nullptr);
    try {
        jack_status_t status;
        d_client = jack_client_open(d_device_name.c_str(), JackNullOption, &status);
        if (!d_client) {
            fprintf(stderr, "%s[%s]: jack server not running?\n", d_tag, d_device_name.c_str());
            throw std::runtime_error(d_tag);
        }
        // JACK calls this only once the client is active, so it may be registered while the port
        // and the ring are still null.
        jack_set_process_callback(d_client, process, arg);
        jack_on_shutdown(d_client, on_shutdown, this);
        d_port = jack_port_register(d_client, port_name, JACK_DEFAULT_AUDIO_TYPE, port_flags, 0);
        if (!d_port)
            bail("jack_port_register failed", 0);
        d_period = jack_get_buffer_size(d_client);
        // The size is in bytes: a period of 1024 frames gives 64 * 1024 = 65536, the length of 16
        // periods of 4-byte floats.
        d_ring = jack_ringbuffer_create(64 * static_cast<size_t>(d_period));
        if (!d_ring)
            bail("jack_ringbuffer_create failed", 0);
        const int rate = static_cast<int>(jack_get_sample_rate(d_client));
        if (rate != sampling_rate) {
            fprintf(stderr, "%s[%s]: unable to support sampling rate %d\n", d_tag,
                    d_device_name.c_str(), sampling_rate);
            fprintf(stderr, "  card requested %d instead.\n", rate);
        }
    } catch (...) {
        if (d_client)
            jack_client_close(d_client);
        if (d_ring)
            jack_ringbuffer_free(d_ring);
        pthread_cond_destroy(&d_ready_cond);
        pthread_mutex_destroy(&d_ready_mutex);
        throw;
    }
}

jack_endpoint::~jack_endpoint()
{
    jack_client_close(d_client);
    jack_ringbuffer_free(d_ring);
    pthread_cond_destroy(&d_ready_cond);
    pthread_mutex_destroy(&d_ready_mutex);
}

void jack_endpoint::activate()
{
    if (jack_activate(d_client) != 0)
        throw std::runtime_error(d_tag);
}

void jack_endpoint::output_error_msg(const char* msg, int err) const
{
    fprintf(stderr, "%s[%s]: %s: %d\n", d_tag, d_device_name.c_str(), msg, err);
}

void jack_endpoint::bail(const char* msg, int err) const
{
    output_error_msg(msg, err);
    throw std::runtime_error(d_tag);
}

void jack_endpoint::signal_ready()
{
    // Work may hold the lock while it tests its condition. The signal is then dropped, and the
    // timed wait tests again when its slice ends.
    if (pthread_mutex_trylock(&d_ready_mutex) == 0) {
        pthread_cond_signal(&d_ready_cond);
        pthread_mutex_unlock(&d_ready_mutex);
    }
}

void jack_endpoint::mark(const char* two_chars)
{
    if (write(2, two_chars, 2) < 0)
        perror("jack process callback: write of the mark to stderr");
}

void jack_endpoint::on_shutdown(void* arg)
{
    // Only the flag is set and nobody is woken; a sleeping wait_until finds it after its slice of
    // 20 ms.
    jack_endpoint* self = static_cast<jack_endpoint*>(arg);
    self->d_shut_down = true;
}

bool jack_endpoint::wait_until(const std::function<bool()>& ready)
{
    for (;;) {
        if (d_shut_down)
            return false;
        pthread_mutex_lock(&d_ready_mutex);
        bool ok = ready();
        if (!ok) {
            timespec deadline;
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_nsec += WAIT_SLICE_NS;
            // tv_nsec must stay below one second: 990000000 + 20000000 = 1010000000 becomes one
            // more second and 10000000 ns.
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000L;
            }
            pthread_cond_timedwait(&d_ready_cond, &d_ready_mutex, &deadline);
            ok = ready();
        }
        pthread_mutex_unlock(&d_ready_mutex);
        if (ok)
            return true;
        // Reached with the mutex released, because this call throws when the thread is
        // interrupted. The plain pthread wait above does not notice an interruption, hence the
        // short slices.
        boost::this_thread::interruption_point();
    }
}

} // namespace detail
} // namespace sigmill
