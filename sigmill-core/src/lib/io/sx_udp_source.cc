/*
 * Turns received UDP datagrams into a stream of whole items. The constructor binds the socket, and
 * work then waits for one datagram, copies what fits into the output and keeps the rest in
 * d_buffer. Later calls empty that rest before they touch the socket again, so item order within a
 * datagram is kept. The stream ends on a socket error and, depending on the two flags, on an empty
 * datagram or on silence.
 */
#include "sx_udp_source.h"

#include <fd_wait.h>
#include <socket_helpers.h>
#include <sx_sptr_magic.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

sx_udp_source_sptr sx_make_udp_source(size_t itemsize, const char* host, unsigned short port,
                                      int payload_bytes, bool eof_datagrams, bool wait_forever)
{
    return std::dynamic_pointer_cast<sx_udp_source>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_udp_source(itemsize, host, port, payload_bytes, eof_datagrams, wait_forever)));
}

sx_udp_source::sx_udp_source(size_t itemsize, const char* host, unsigned short port,
                             int payload_bytes, bool eof_datagrams, bool wait_forever)
    : sx_sync_block("udp_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, static_cast<int>(itemsize))),
      d_itemsize(itemsize), d_payload_bytes(payload_bytes), d_eof_datagrams(eof_datagrams),
      d_wait_forever(wait_forever), d_socket(-1), d_pending_bytes(0), d_pending_offset(0)
{
    // A smaller buffer takes every datagram for an empty one.
    if (payload_bytes < 1 || size_t(payload_bytes) < itemsize)
        throw std::invalid_argument("sx_udp_source: payload_bytes must hold at least one item");

    addrinfo_list addrs;
    int rc = addrs.resolve(host, port, true);
    if (rc != 0) {
        sx_report_gai_error("sx_udp_source/getaddrinfo", rc);
        throw std::runtime_error("can't initialize source socket");
    }

    d_buffer.resize(size_t(d_payload_bytes));

    const addrinfo* ai = addrs.first();
    fd_guard sock(socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol));
    if (sock.get() == -1) {
        perror("socket open");
        throw std::runtime_error("can't open socket");
    }

    int on = 1;
    // Has to be set before bind, which is where the address is checked for being in use.
    if (setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == -1) {
        perror("SO_REUSEADDR");
        throw std::runtime_error("can't set socket option SO_REUSEADDR");
    }
    if (!sx_set_linger_off(sock.get()))
        throw std::runtime_error("can't set socket option SO_LINGER");

    if (bind(sock.get(), ai->ai_addr, ai->ai_addrlen) == -1) {
        perror("socket bind");
        throw std::runtime_error("can't bind socket");
    }
    // The member takes over the descriptor only after each step has succeeded; until then it
    // belongs to sock, as a throwing constructor gets no destructor call.
    d_socket = sock.release();
}

sx_udp_source::~sx_udp_source()
{
    if (d_socket != -1) {
        shutdown(d_socket, SHUT_RDWR);
        ::close(d_socket);
    }
}

// Asks the socket itself, which gives the real port even when the system chose it for port 0.
int sx_udp_source::get_port()
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(d_socket, reinterpret_cast<sockaddr*>(&addr), &len) == -1) {
        perror("sx_udp_source/getsockname");
        return -1;
    }
    return ntohs(addr.sin_port);
}

int sx_udp_source::work(int noutput_items, std::vector<const void*>&,
                        std::vector<void*>& output_items)
{
    char* out = static_cast<char*>(output_items[0]);
    const int total = int(size_t(noutput_items) * d_itemsize);

    // With 4-byte items and room for 100, a 1472-byte datagram yields 400 bytes and leaves 1072
    // pending at offset 400. The next calls deliver 400, 400 and 272 bytes, the last being 68
    // items.
    if (d_pending_bytes > 0) {
        int n = std::min(total, d_pending_bytes);
        std::memcpy(out, d_buffer.data() + d_pending_offset, size_t(n));
        d_pending_bytes -= n;
        d_pending_offset += n;
        return int(size_t(n) / d_itemsize);
    }

    for (;;) {
        // Without wait_forever the stream ends after one second of silence;
        // either way the wait is cut into slices that honour a stop.
        int ready = sx_wait_fd(d_socket, POLLIN, d_wait_forever ? -1 : 1000);
        if (ready < 0) {
            perror("udp_source/select");
            return SX_WORK_FINISHED;
        }
        if (ready == 0)
            return SX_WORK_FINISHED;

        // Reads one datagram; bytes beyond payload_bytes are discarded by the system, so the value
        // must be at least the sender's datagram size.
        ssize_t r = recv(d_socket, d_buffer.data(), size_t(d_payload_bytes), 0);
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                if (!d_wait_forever && errno == EAGAIN)
                    return SX_WORK_FINISHED;
                // Throws if this thread has been asked to stop, so repeated retries can't hold up
                // the end of the graph.
                boost::this_thread::interruption_point();
                continue;
            }
            perror("udp_source/recv");
            return SX_WORK_FINISHED;
        }
        // Rounds down to whole items: 20 bytes of 8-byte items give 16. The result is 0 for an
        // empty datagram and also for one shorter than an item.
        int len = int(size_t(r) / d_itemsize * d_itemsize);
        if (len == 0) {
            if (d_eof_datagrams)
                return SX_WORK_FINISHED;
            boost::this_thread::interruption_point();
            continue; // dropped
        }
        // Both values are multiples of the item size, so n is too and the division below loses
        // nothing.
        int n = std::min(len, total);
        std::memcpy(out, d_buffer.data(), size_t(n));
        // Becomes 0 when the whole datagram fitted, which sends the next call back to the socket.
        d_pending_bytes = len - n;
        d_pending_offset = n;
        return int(size_t(n) / d_itemsize);
    }
}
