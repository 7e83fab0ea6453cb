#pragma once
// Source that delivers the items carried by UDP datagrams.

#include <sx_sync_block.h>

#include <cstddef>
#include <vector>

class sx_udp_source;
typedef std::shared_ptr<sx_udp_source> sx_udp_source_sptr;

// Receives items of `itemsize` bytes on the local address `host` and UDP
// port `port` (IPv4; port 0 lets the system choose); see the class for
// `payload_bytes`, `eof_datagrams` and `wait_forever`. A payload_bytes
// below itemsize raises std::invalid_argument; failed socket
// steps raise std::runtime_error after their perror line.
sx_udp_source_sptr sx_make_udp_source(size_t itemsize, const char* host, unsigned short port,
                                      int payload_bytes = 1472, bool eof_datagrams = true,
                                      bool wait_forever = true);

// Receives datagrams of at most payload_bytes and delivers their whole
// items (the bytes of a part item are lost); a datagram larger than a call
// can take is delivered over the following calls without a socket call.
// With eof_datagrams an empty datagram ends the stream; without
// wait_forever one second without data ends it. A stop of the graph ends a
// wait within 100 ms.
class sx_udp_source : public sx_sync_block {
  public:
    ~sx_udp_source() override;

    // The bound port (host order), -1 when it cannot be read.
    int get_port();

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_udp_source_sptr sx_make_udp_source(size_t itemsize, const char* host,
                                                 unsigned short port, int payload_bytes,
                                                 bool eof_datagrams, bool wait_forever);
    sx_udp_source(size_t itemsize, const char* host, unsigned short port, int payload_bytes,
                  bool eof_datagrams, bool wait_forever);

    size_t d_itemsize;
    int d_payload_bytes;
    bool d_eof_datagrams;
    bool d_wait_forever;
    int d_socket;
    std::vector<char> d_buffer;
    int d_pending_bytes;
    int d_pending_offset;
};
