#include "fd_wait.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>

namespace {

// False when fd is not open, or not open for the direction of events: poll
// ignores a negative descriptor and never reports a read-only one ready for
// writing, so the wait would never end.
bool usable_for(int fd, short events)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    const int mode = flags & O_ACCMODE;
    if ((events & POLLOUT) && mode == O_RDONLY)
        return false;
    if ((events & POLLIN) && mode == O_WRONLY)
        return false;
    return true;
}

} // namespace

int sx_wait_fd(int fd, short events, int timeout_ms)
{
    if (!usable_for(fd, events))
        return 1; // the call that follows fails with EBADF and reports it
    typedef std::chrono::steady_clock clock;
    const int slice_ms = 100;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int wait_ms = slice_ms;
        if (timeout_ms >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0)
                wait_ms = 0;
            else
                wait_ms = int(std::min<long long>(slice_ms, left.count()));
        }
        pollfd p = {fd, events, 0};
        int rc = poll(&p, 1, wait_ms);
        if (rc > 0)
            return 1;
        if (rc < 0 && errno != EINTR)
            return -1;
        if (rc == 0 && timeout_ms >= 0 && clock::now() >= deadline)
            return 0;
        boost::this_thread::interruption_point();
    }
}
