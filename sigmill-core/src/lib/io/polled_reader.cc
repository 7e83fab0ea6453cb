#include "polled_reader.h"

#include <fd_wait.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

sx_polled_reader::sx_polled_reader(FILE* fp, size_t unit_bytes)
    : d_fp(fp), d_unit(unit_bytes), d_active(false), d_residue(unit_bytes), d_held(0)
{
    const int fd = fileno(fp);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return;
    const int flags = fcntl(fd, F_GETFL);
    d_active = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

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
        if (at_end) {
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
