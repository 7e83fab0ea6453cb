/*
 * Opens files by descriptor first and then wraps the descriptor in a stdio stream. Output runs
 * from sx_create_output_fd through sx_output_stream to a flush or close, which folds errno and the
 * stream's error flag into one number. Open failures are printed at once, while write failures go
 * back to the caller or to sx_report_output_error.
 */
#include "file_open.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef O_LARGEFILE
constexpr int LARGEFILE = O_LARGEFILE;
#else
constexpr int LARGEFILE = 0; // offsets are 64-bit anyway
#endif

} // namespace

FILE* sx_open_input_stream(const char* filename, bool wait_for_writer)
{
    // A blocking open of a FIFO waits for its first writer; other files are
    // opened as they always are.
    struct stat st;
    // When stat fails this stays false, and the plain open below reports the reason.
    const bool at_once = !wait_for_writer && stat(filename, &st) == 0 && S_ISFIFO(st.st_mode);
    int fd = ::open(filename, O_RDONLY | LARGEFILE | (at_once ? O_NONBLOCK : 0));
    if (fd < 0) {
        perror(filename);
        throw std::runtime_error("can't open file");
    }
    if (at_once && (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
        // The name was replaced between the two looks: read it as usual.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    FILE* fp = fdopen(fd, "rb");
    if (!fp) {
        // Printed before the close, which could change errno.
        perror(filename);
        ::close(fd);
        throw std::runtime_error("can't open file");
    }
    return fp;
}

int sx_create_output_fd(const char* filename)
{
    // O_TRUNC empties an existing file here, before anything is written.
    int fd = ::open(filename, O_WRONLY | O_CREAT | O_TRUNC | LARGEFILE, 0664);
    if (fd < 0)
        perror(filename);
    return fd;
}

FILE* sx_output_stream(int fd, const char* filename, const char* mode)
{
    FILE* fp = fdopen(fd, mode);
    if (!fp) {
        perror(filename);
        ::close(fd);
    }
    return fp;
}

int sx_flush_output(FILE* fp)
{
    // Cleared so that a stale errno is not returned as the reason; a failure that sets none gives
    // EIO.
    errno = 0;
    if (fflush(fp) != 0)
        return errno ? errno : EIO;
    return ferror(fp) ? EIO : 0;
}

int sx_close_output(FILE* fp)
{
    // Read before fclose, since fp may not be used afterwards and fclose can succeed after an
    // earlier write failed.
    const bool failed_before = ferror(fp) != 0;
    errno = 0;
    if (fclose(fp) != 0)
        return errno ? errno : EIO;
    return failed_before ? EIO : 0;
}

void sx_report_output_error(const std::string& filename, int error)
{
    fprintf(stderr, "%s: %s\n", filename.c_str(), std::strerror(error));
}

void sx_close_output_reporting(FILE* fp, const std::string& filename)
{
    if (int error = sx_close_output(fp))
        sx_report_output_error(filename, error);
}
