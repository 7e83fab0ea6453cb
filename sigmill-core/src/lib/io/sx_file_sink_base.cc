#include "sx_file_sink_base.h"

#include <open_flags.h>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

sx_file_sink_base::sx_file_sink_base(const char* filename, bool binary)
    : d_file(nullptr), d_pending_file(nullptr), d_swap_pending(false), d_binary(binary),
      d_unbuffered(false)
{
    if (!open(filename))
        throw std::runtime_error("can't open file");
}

sx_file_sink_base::~sx_file_sink_base()
{
    close();
    if (d_file) {
        fclose(d_file);
        d_file = nullptr;
    }
}

bool sx_file_sink_base::open(const char* filename)
{
    std::lock_guard<std::mutex> guard(d_lock);

    int fd = ::open(filename, O_WRONLY | O_CREAT | O_TRUNC | SX_O_LARGEFILE, 0664);
    if (fd < 0) {
        perror(filename);
        return false;
    }

    if (d_pending_file) {
        fclose(d_pending_file);
        d_pending_file = nullptr;
    }

    d_pending_file = fdopen(fd, d_binary ? "wb" : "w");
    if (!d_pending_file) {
        perror(filename);
        ::close(fd);
    }
    d_pending_filename = filename;
    d_swap_pending = true;
    return d_pending_file != nullptr;
}

void sx_file_sink_base::close()
{
    std::lock_guard<std::mutex> guard(d_lock);
    if (d_pending_file) {
        fclose(d_pending_file);
        d_pending_file = nullptr;
    }
    d_pending_filename.clear();
    d_swap_pending = true;
}

void sx_file_sink_base::do_update()
{
    if (!d_swap_pending)
        return;
    std::lock_guard<std::mutex> guard(d_lock);
    // Closing flushes the stream: a failure here loses the file's last data.
    if (d_file && fclose(d_file) != 0)
        perror(d_filename.c_str());
    d_file = d_pending_file;
    d_filename = d_pending_filename;
    d_pending_file = nullptr;
    d_swap_pending = false;
}
