#pragma once
// The side of the JACK sink and source that they share: a client with one
// port and a process callback, the lock-free ring between that callback and
// work, and the ready condition on which work sleeps.

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <string>

namespace sigmill {
namespace detail {

// Opens the client named device_name, registers the callback and the one
// port of 32-bit float samples, and creates a ring of 16 periods. Messages
// and exceptions name the block (tag). The destructor closes the client
// before the ring is freed, so that no callback runs on a freed ring; a
// failed construction releases what it made.
class jack_endpoint {
  public:
    jack_endpoint(const char* tag, const std::string& device_name, const char* port_name,
                  unsigned long port_flags, JackProcessCallback process, void* arg,
                  int sampling_rate);
    ~jack_endpoint();
    jack_endpoint(const jack_endpoint&) = delete;
    jack_endpoint& operator=(const jack_endpoint&) = delete;

    jack_client_t* client() const { return d_client; }
    jack_port_t* port() const { return d_port; }
    jack_ringbuffer_t* ring() const { return d_ring; }
    unsigned period() const { return d_period; }

    // Activates the client; throws std::runtime_error(tag) on failure.
    void activate();

    // "<tag>[<device>]: <msg>: <err>" on the standard error stream.
    void output_error_msg(const char* msg, int err) const;
    [[noreturn]] void bail(const char* msg, int err) const;

    // From the process callback: wakes work without ever waiting for the
    // lock (a skipped signal is made good by a later cycle).
    void signal_ready();
    // From the process callback: the two-character mark in one unbuffered
    // write, which is safe in real-time code.
    static void mark(const char* two_chars);

    // Sleeps until ready() holds, waking at least every few milliseconds to
    // check for a graph stop (an interruption point of the scheduler's
    // thread) and for the server's shutdown. False when the server shut the
    // client down.
    bool wait_until(const std::function<bool()>& ready);

  private:
    static void on_shutdown(void* arg);

    const char* d_tag;
    std::string d_device_name;
    jack_client_t* d_client;
    jack_port_t* d_port;
    jack_ringbuffer_t* d_ring;
    unsigned d_period;
    pthread_cond_t d_ready_cond;
    pthread_mutex_t d_ready_mutex;
    std::atomic<bool> d_shut_down;
};

} // namespace detail
} // namespace sigmill
