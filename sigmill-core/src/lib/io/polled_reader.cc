#include "polled_reader.h"

#include <fd_wait.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

sx_polled_reader::sx_polled_reader(FILE* fp, size_t unit_bytes)
    : d_fp(fp), d_unit(unit_bytes), d_active(false), d_fifo(false), d_residue(unit_bytes), d_held(0)
{
    const int fd = fileno(fp);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return;
    d_fifo = S_ISFIFO(st.st_mode);
    const int flags = fcntl(fd, F_GETFL);
    d_active = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

namespace {

// A read of 0 bytes on a FIFO is its end only once a writer has come and
// gone. Before the first writer, poll reports nothing for a FIFO opened
// without waiting (the hang-up is held back until a writer has been seen),
// and the caller waits; after the last writer's close it reports POLLHUP
// with no data left.
bool writer_gone(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    int rc;
    do
        rc = poll(&p, 1, 0);
    while (rc < 0 && errno == EINTR);
    return rc < 0 || ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN));
}

} // namespace

long sx_polled_reader::read(char* buf, size_t nunits)
{
    const size_t want = nunits * d_unit;
    for (;;) {
        size_t have = d_held;
        std::memcpy(buf, d_residue.data(), have);
        clearerr(d_fp);
        errno = 0;
        have += fread(buf + have, 1, want - have, d_fp);
        const bool at_end = feof(d_fp) != 0;
        const bool failed = ferror(d_fp) != 0;
        const int error = errno;

        // Whatever part unit is left waits for the next call.
        const size_t units = have / d_unit;
        d_held = have - units * d_unit;
        std::memcpy(d_residue.data(), buf + units * d_unit, d_held);
        if (units > 0)
            return long(units);
        if (at_end && (!d_fifo || writer_gone(fileno(d_fp)))) {
            d_held = 0;
            return 0;
        }
        if (failed && error != EAGAIN && error != EWOULDBLOCK) {
            errno = error;
            return -1;
        }
        if (sx_wait_fd(fileno(d_fp), POLLIN, -1) < 0)
            return -1;
    }
}
