#pragma once
// Resolver results and descriptors that are released on every path,
// for the constructors of the UDP blocks.

#include <netdb.h>
#include <string>
#include <unistd.h>

// Owns the list that getaddrinfo returned.
class addrinfo_list {
  public:
    addrinfo_list() = default;
    ~addrinfo_list()
    {
        if (d_list)
            freeaddrinfo(d_list);
    }
    addrinfo_list(const addrinfo_list&) = delete;
    addrinfo_list& operator=(const addrinfo_list&) = delete;

    // Resolves host and port (as decimal text) for IPv4 UDP; the
    // getaddrinfo result (0 on success).
    int resolve(const char* host, unsigned short port, bool passive)
    {
        addrinfo hints{};
        hints.ai_flags = passive ? AI_PASSIVE : 0;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        std::string service = std::to_string(port);
        return getaddrinfo(host, service.c_str(), &hints, &d_list);
    }
    const addrinfo* first() const { return d_list; }

  private:
    addrinfo* d_list = nullptr;
};

// Closes a descriptor unless released.
class fd_guard {
  public:
    explicit fd_guard(int fd) : d_fd(fd) {}
    ~fd_guard()
    {
        if (d_fd >= 0)
            ::close(d_fd);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return d_fd; }
    int release()
    {
        int fd = d_fd;
        d_fd = -1;
        return fd;
    }

  private:
    int d_fd;
};

// A perror-style line for a failed lookup: the label, a colon and the
// resolver's reason (the system's for EAI_SYSTEM).
void sx_report_gai_error(const char* label, int rc);

// Sets SO_LINGER on with a time of 0; true on success or where the
// protocol has no such option. Reports with perror("SO_LINGER").
bool sx_set_linger_off(int fd);
