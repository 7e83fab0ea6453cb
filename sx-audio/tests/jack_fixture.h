#pragma once
// A JACK server of the test's own, and a client that records from and plays
// into the blocks' ports.

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace sxtest {

// Starts "jackd --no-realtime --sync -t 5000 -n NAME -d dummy -r RATE
// -p PERIOD" under a
// name no other test process uses, points JACK_DEFAULT_SERVER at it (with
// JACK_NO_START_SERVER=1, so that nothing starts a server of its own) and
// waits until it takes clients (keeping one client of its own open, so that
// no close is pending when the test's first client comes). JACK names the
// clients' sockets after the client alone, whatever the server, so two
// processes with a client "sx_sink" on two servers collide: one server at
// a time runs on the machine, under an exclusive lock on a file in /tmp
// that the constructor waits for. The destructor stops it by its id, waits
// for it and restores the environment; the server also dies with the test
// process.
class jack_server {
  public:
    explicit jack_server(unsigned period = 256, unsigned rate = 48000);
    ~jack_server();
    jack_server(const jack_server&) = delete;
    jack_server& operator=(const jack_server&) = delete;

    const std::string& name() const { return d_name; }
    pid_t pid() const { return d_pid; }
    // Kills the server now (the destructor then only restores).
    void kill_now();

    // Waits until the server has let go of a closed client. A client opened
    // while the server still notifies a closing one can be refused.
    void wait_client_gone(const std::string& client);

  private:
    void start(unsigned period, unsigned rate);

    std::string d_name;
    jack_client_t* d_watch; // open for the server's lifetime
    int d_lock_fd;
    pid_t d_pid;
    std::string d_log;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> d_saved_env;
};

// A client "sxprobe", in a helper process of its own, with an input port
// "rec" that records every cycle and an output port "play" that plays the
// given samples (zeros after them). The test talks to the server through a
// control client without ports of its own.
class jack_probe {
  public:
    explicit jack_probe(const std::vector<float>& to_play = {});
    ~jack_probe();
    jack_probe(const jack_probe&) = delete;
    jack_probe& operator=(const jack_probe&) = delete;

    // The control client, for queries of ports and clients.
    jack_client_t* client() const { return d_client; }
    // Connects two ports by full name; false on refusal.
    bool connect(const std::string& from, const std::string& to);
    // The cycles recorded so far, each a period of samples.
    std::vector<std::vector<float>> recorded();
    // Waits (up to a generous bound) until pred holds over the recording.
    bool wait_for(const std::function<bool(const std::vector<std::vector<float>>&)>& pred);

  private:
    jack_client_t* d_client;
    std::string d_rec_path;
    std::string d_play_path;
    pid_t d_pid;
    int d_stdin; // the helper's standard input; closing it ends the helper
    unsigned d_period;
};

} // namespace sxtest
