/*
 * Sends the input stream as UDP datagrams through one socket that lives as long as the block.
 * connect and disconnect change only the destination and the d_connected flag, while work cuts its
 * input into payloads and sends them if that flag is set. d_lock keeps a change of destination
 * from falling inside a work call.
 */
#include "sx_udp_sink.h"

#include <socket_helpers.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

sx_udp_sink_sptr sx_make_udp_sink(size_t itemsize, const char* host, unsigned short port,
                                  int payload_bytes, bool eof_datagrams)
{
    return std::dynamic_pointer_cast<sx_udp_sink>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_udp_sink(itemsize, host, port, payload_bytes, eof_datagrams)));
}

sx_udp_sink::sx_udp_sink(size_t itemsize, const char* host, unsigned short port, int payload_bytes,
                         bool eof_datagrams)
    : sx_sync_block("udp_sink", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                    sx_make_io_signature(0, 0, 0)),
      d_itemsize(itemsize), d_payload_bytes(payload_bytes), d_eof_datagrams(eof_datagrams),
      d_socket(-1), d_connected(false)
{
    // An empty payload would never complete a call; one above the largest
    // UDP payload over IPv4 (65535 less the IP and UDP headers) fails to
    // send at the first datagram.
    if (payload_bytes < 1)
        throw std::invalid_argument("sx_udp_sink: payload_bytes must be at least 1");
    if (payload_bytes > 65507)
        throw std::invalid_argument("sx_udp_sink: payload_bytes must be at most 65507");

    fd_guard sock(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (sock.get() == -1) {
        perror("socket open");
        throw std::runtime_error("can't open socket");
    }
    if (!sx_set_linger_off(sock.get()))
        throw std::runtime_error("can't set socket option SO_LINGER");
    d_socket = sock.release();

    // A constructor that throws gets no destructor call, so the socket must be closed here.
    try {
        connect(host, port);
    } catch (...) {
        ::close(d_socket);
        throw;
    }
}

sx_udp_sink::~sx_udp_sink()
{
    // Comes before the shutdown because the end-of-stream datagrams still need the open socket.
    disconnect();
    shutdown(d_socket, SHUT_RDWR);
    ::close(d_socket);
}

void sx_udp_sink::connect(const char* host, unsigned short port)
{
    // Takes and releases d_lock itself, so it must finish before the guard below. The name lookup
    // then runs without the lock, and work meanwhile drops its input instead of waiting.
    disconnect();
    if (!host)
        return;

    addrinfo_list addrs;
    int rc = addrs.resolve(host, port, false);
    if (rc != 0) {
        sx_report_gai_error("sx_udp_sink/getaddrinfo", rc);
        throw std::runtime_error("can't initialize destination socket");
    }

    // Under the lock that work holds: a call's datagrams all go to one place.
    std::lock_guard<std::mutex> guard(d_lock);
    const addrinfo* ai = addrs.first();
    // On a UDP socket this sends nothing: it sets the peer for send and lets refusals come back as
    // errors.
    if (::connect(d_socket, ai->ai_addr, ai->ai_addrlen) == -1) {
        perror("socket connect");
        throw std::runtime_error("can't connect to socket");
    }
    d_connected = true;
}

void sx_udp_sink::disconnect()
{
    std::lock_guard<std::mutex> guard(d_lock);
    disconnect_locked();
}

// The caller must hold d_lock. A second call returns at once, so the end mark is sent once per
// connection.
void sx_udp_sink::disconnect_locked()
{
    if (!d_connected)
        return;
    // UDP may lose datagrams, so three give the mark a better chance to arrive.
    if (d_eof_datagrams)
        for (int i = 0; i < 3; i++)
            send(d_socket, nullptr, 0, 0);

    // Takes away one waiting datagram (or the pending error of a refused
    // destination) so that the next connection starts clean.
    pollfd p = {d_socket, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        char junk[128];
        recv(d_socket, junk, sizeof junk, MSG_DONTWAIT);
    }
    // Only the flag changes; the socket keeps its old peer until the next connect replaces it.
    d_connected = false;
}

int sx_udp_sink::work(int noutput_items, std::vector<const void*>& input_items, std::vector<void*>&)
{
    std::lock_guard<std::mutex> guard(d_lock);
    const char* in = static_cast<const char*>(input_items[0]);
    const size_t total = size_t(noutput_items) * d_itemsize;
    size_t done = 0;
    while (done < total) {
        // With 4-byte items and a payload of 1472, 1000 items go out as 1472, 1472 and 1056 bytes.
        size_t len = std::min(total - done, size_t(d_payload_bytes));
        if (d_connected) {
            ssize_t r = send(d_socket, in + done, len, 0);
            if (r > 0) {
                len = size_t(r);
            } else if (r < 0 && errno == EINTR) {
                // Interrupted before sending: done hasn't moved, so the same bytes are tried
                // again.
                continue;
            } else if (r < 0 && errno != ECONNREFUSED) {
                perror("udp_sink");
                return SX_WORK_FINISHED;
            }
        }
        // Also reached when disconnected or refused, with len still the full payload, so those
        // bytes count as consumed.
        done += len;
    }
    return noutput_items;
}
