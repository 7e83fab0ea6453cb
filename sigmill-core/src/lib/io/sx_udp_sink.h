#pragma once
// Sink that sends its items as UDP datagrams.

#include <sx_sync_block.h>

#include <cstddef>
#include <mutex>

class sx_udp_sink;
typedef std::shared_ptr<sx_udp_sink> sx_udp_sink_sptr;

// Sends items of `itemsize` bytes to `host` and `port` (IPv4), connecting
// at once unless host is null; see the class for `payload_bytes` and
// `eof_datagrams`. A payload_bytes
// below 1 or above 65507 (the largest UDP payload over IPv4) raises
// std::invalid_argument; failed socket steps raise
// std::runtime_error after their perror line.
sx_udp_sink_sptr sx_make_udp_sink(size_t itemsize, const char* host, unsigned short port,
                                  int payload_bytes = 1472, bool eof_datagrams = true);

// Cuts each work call's input into datagrams of payload_bytes bytes and one
// shorter one for the rest, and sends them to the connected destination;
// while disconnected the input is accepted and dropped, and a destination
// that refuses (nobody listening) drops its data and the sink runs on.
// connect() and disconnect() may be called from any thread: they never
// split the datagrams of one call. With eof_datagrams every connection ends
// with three empty datagrams, the end-of-stream mark of the UDP source.
class sx_udp_sink : public sx_sync_block {
  public:
    ~sx_udp_sink() override;

    // Disconnects, then connects to `host` and `port`; a null host leaves the
    // sink disconnected. std::runtime_error when the destination cannot be
    // resolved or connected (the sink stays disconnected).
    void connect(const char* host, unsigned short port);
    void disconnect();

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_udp_sink_sptr sx_make_udp_sink(size_t itemsize, const char* host, unsigned short port,
                                             int payload_bytes, bool eof_datagrams);
    sx_udp_sink(size_t itemsize, const char* host, unsigned short port, int payload_bytes,
                bool eof_datagrams);

    void disconnect_locked();

    size_t d_itemsize;
    int d_payload_bytes;
    bool d_eof_datagrams;
    int d_socket;
    bool d_connected;  // guarded by d_lock
    std::mutex d_lock; // held by work, connect's socket call and disconnect
};
