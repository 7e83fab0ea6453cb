/*
 * Reports failed lookups on stderr and sets sockets so that closing them does not wait for unsent
 * data.
 */
#include "socket_helpers.h"

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>

void sx_report_gai_error(const char* label, int rc)
{
    // For EAI_SYSTEM the cause is in errno, which perror reads; gai_strerror has no specific text
    // for it.
    if (rc == EAI_SYSTEM) {
        perror(label);
        return;
    }
    std::string line = std::string(label) + ": " + gai_strerror(rc) + "\n";
    fputs(line.c_str(), stderr);
}

bool sx_set_linger_off(int fd)
{
    linger lg{};
    lg.l_onoff = 1;
    lg.l_linger = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == -1 && errno != ENOPROTOOPT) {
        perror("SO_LINGER");
        return false;
    }
    return true;
}
