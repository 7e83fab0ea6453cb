/*
 * Keeps the stream being written apart from one waiting to replace it. open() and close() change
 * the waiting one under d_lock and mark a swap; while d_deferred is true, do_update() makes the
 * swap between writes, so no stream is closed in the middle of one. After stop_output() requests
 * take effect at once.
 */
#include "sx_file_sink_base.h"

#include <file_open.h>

#include <stdexcept>

sx_file_sink_base::sx_file_sink_base(const char* filename, bool binary)
    : d_file(nullptr), d_file_reported(false), d_pending_file(nullptr), d_swap_pending(false),
      d_binary(binary), d_deferred(true), d_unbuffered(false)
{
    // d_deferred is already true, so the first file stays pending until do_update() or
    // stop_output() swaps it in.
    if (!open(filename))
        throw std::runtime_error("can't open file");
}

sx_file_sink_base::~sx_file_sink_base()
{
    // While swaps are deferred, close() drops only the pending file, so the current one needs its
    // own call.
    close();
    close_current();
}

bool sx_file_sink_base::open(const char* filename)
{
    std::lock_guard<std::mutex> guard(d_lock);

    int fd = sx_create_output_fd(filename);
    if (fd < 0)
        return false;

    if (d_pending_file) {
        sx_close_output_reporting(d_pending_file, d_pending_filename);
        d_pending_file = nullptr;
    }

    d_pending_file = sx_output_stream(fd, filename, d_binary ? "wb" : "w");
    d_pending_filename = filename;
    d_swap_pending = true;
    // Taken before swap_locked(), which clears d_pending_file.
    const bool prepared = d_pending_file != nullptr;
    if (!d_deferred)
        swap_locked();
    return prepared;
}

void sx_file_sink_base::close()
{
    std::lock_guard<std::mutex> guard(d_lock);
    if (d_pending_file) {
        sx_close_output_reporting(d_pending_file, d_pending_filename);
        d_pending_file = nullptr;
    }
    d_pending_filename.clear();
    d_swap_pending = true;
    if (!d_deferred)
        swap_locked();
}

void sx_file_sink_base::do_update()
{
    // Avoids the mutex when nothing has changed; a request that arrives just after this test waits
    // for the next call.
    if (!d_swap_pending)
        return;
    std::lock_guard<std::mutex> guard(d_lock);
    swap_locked();
}

void sx_file_sink_base::swap_locked()
{
    close_current();
    d_file = d_pending_file;
    d_filename = d_pending_filename;
    d_file_reported = false;
    d_pending_file = nullptr;
    d_swap_pending = false;
}

void sx_file_sink_base::close_current()
{
    if (!d_file)
        return;
    // Closing flushes the stream: a failure here loses the file's last data.
    report_failure(sx_close_output(d_file));
    d_file = nullptr;
}

bool sx_file_sink_base::report_failure(int error)
{
    if (error == 0)
        return false;
    if (!d_file_reported)
        sx_report_output_error(d_filename, error);
    // Limits the output to one message per file, until swap_locked() clears the flag.
    d_file_reported = true;
    return true;
}

void sx_file_sink_base::start_output()
{
    std::lock_guard<std::mutex> guard(d_lock);
    d_deferred = true;
}

void sx_file_sink_base::stop_output()
{
    std::lock_guard<std::mutex> guard(d_lock);
    d_deferred = false;
    // A request made after the last work() call would otherwise wait until the graph ran again.
    if (d_swap_pending)
        swap_locked();
    if (d_file)
        report_failure(sx_flush_output(d_file));
}
