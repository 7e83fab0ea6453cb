/*
 * Reads raw bytes and hands on whole items, carrying an incomplete tail from one read to the next.
 * work() calls read_items(), which waits for data, puts the kept tail at the front of the output,
 * reads behind it and has handle_residue() set the new tail aside. At the end of the data work()
 * finishes or, when repeating, seeks back to the start.
 */
#include "sx_file_descriptor_source.h"

#include <fd_wait.h>
#include <sx_sptr_magic.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

sx_file_descriptor_source_sptr sx_make_file_descriptor_source(size_t itemsize, int fd, bool repeat)
{
    return std::dynamic_pointer_cast<sx_file_descriptor_source>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_file_descriptor_source(itemsize, fd, repeat)));
}

sx_file_descriptor_source::sx_file_descriptor_source(size_t itemsize, int fd, bool repeat)
    : sx_sync_block("file_descriptor_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, static_cast<int>(itemsize))),
      d_itemsize(itemsize), d_fd(fd), d_repeat(repeat), d_residue(itemsize), d_residue_bytes(0)
{
}

sx_file_descriptor_source::~sx_file_descriptor_source()
{
    ::close(d_fd);
}

int sx_file_descriptor_source::handle_residue(char* buf, int nbytes)
{
    // With 4-byte items and nbytes = 10, the last 2 bytes are kept and 2 items are returned. The
    // tail is always shorter than an item, so it fits d_residue.
    d_residue_bytes = int(size_t(nbytes) % d_itemsize);
    if (d_residue_bytes != 0)
        std::memcpy(d_residue.data(), buf + nbytes - d_residue_bytes, size_t(d_residue_bytes));
    return int(size_t(nbytes) / d_itemsize);
}

int sx_file_descriptor_source::read_items(char* buf, int nitems)
{
    for (;;) {
        // Wait before the residue moves into buf, so that a stop during
        // the wait leaves it in place.
        if (sx_wait_fd(d_fd, POLLIN, -1) < 0)
            return -1;

        int held = d_residue_bytes;
        if (held != 0) {
            std::memcpy(buf, d_residue.data(), size_t(held));
            d_residue_bytes = 0;
        }
        // held is less than one item, so with nitems at least 1 the size asked for is above zero
        // and a result of 0 means the end of the data.
        ssize_t r = ::read(d_fd, buf + held, size_t(nitems) * d_itemsize - size_t(held));
        if (r <= 0) {
            int saved = errno;
            // Moves the held bytes back into d_residue, so that a retry after EINTR loses none of
            // them.
            handle_residue(buf, held);
            errno = saved;
            return int(r);
        }
        int k = handle_residue(buf, held + int(r));
        // With no whole item yet, the loop reads on, since returning 0 would tell work() that the
        // data had ended.
        if (k != 0)
            return k;
    }
}

int sx_file_descriptor_source::work(int noutput_items, std::vector<const void*>&,
                                    std::vector<void*>& output_items)
{
    if (noutput_items == 0)
        return 0;
    char* out = static_cast<char*>(output_items[0]);
    bool rewound = false;
    for (;;) {
        int r = read_items(out, noutput_items);
        if (r > 0)
            return r;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            perror("file_descriptor_source[read]");
            return SX_WORK_FINISHED;
        }
        // A pass from the start that gave nothing would loop for ever.
        if (!d_repeat || rewound)
            return SX_WORK_FINISHED;
        d_residue_bytes = 0; // an incomplete last item is dropped
        if (lseek(d_fd, 0, SEEK_SET) == off_t(-1)) {
            perror("file_descriptor_source[lseek]");
            return SX_WORK_FINISHED;
        }
        rewound = true;
    }
}
