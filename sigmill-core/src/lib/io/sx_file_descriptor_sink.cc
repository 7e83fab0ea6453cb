#include "sx_file_descriptor_sink.h"

#include <fd_wait.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

sx_file_descriptor_sink_sptr sx_make_file_descriptor_sink(size_t itemsize, int fd)
{
    return std::dynamic_pointer_cast<sx_file_descriptor_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_file_descriptor_sink(itemsize, fd)));
}

sx_file_descriptor_sink::sx_file_descriptor_sink(size_t itemsize, int fd)
    : sx_sync_block("file_descriptor_sink", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                    sx_make_io_signature(0, 0, 0)),
      d_itemsize(itemsize), d_fd(fd), d_max_write(SIZE_MAX)
{
    // A blocking write to a pipe or socket waits until every byte is taken,
    // beyond the reach of a stop; once poll reports room, PIPE_BUF bytes go
    // through at once. Files and devices take whole chunks.
    struct stat st;
    if (fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        d_max_write = PIPE_BUF;
}

sx_file_descriptor_sink::~sx_file_descriptor_sink()
{
    ::close(d_fd);
}

int sx_file_descriptor_sink::work(int noutput_items, std::vector<const void*>& input_items,
                                  std::vector<void*>&)
{
    const char* p = static_cast<const char*>(input_items[0]);
    size_t left = size_t(noutput_items) * d_itemsize;
    while (left > 0) {
        ssize_t r;
        if (sx_wait_fd(d_fd, POLLOUT, -1) < 0)
            r = -1;
        else
            r = ::write(d_fd, p, std::min(left, d_max_write));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            perror("sx_file_descriptor_sink");
            return SX_WORK_FINISHED;
        }
        left -= size_t(r);
        p += r;
    }
    return noutput_items;
}
