/*
 * Writes input items to a C stream. Each work() call first lets the base class swap in a file
 * requested by open() or close(), then writes the items; with no file it still consumes them, so
 * the graph keeps running. start() and stop() switch the base between deferring such swaps to
 * work() and making them at once.
 */
#include "sx_file_sink.h"

#include <file_open.h>
#include <sx_sptr_magic.h>

#include <cerrno>

sx_file_sink_sptr sx_make_file_sink(size_t itemsize, const char* filename)
{
    return std::dynamic_pointer_cast<sx_file_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_file_sink(itemsize, filename)));
}

sx_file_sink::sx_file_sink(size_t itemsize, const char* filename)
    : sx_sync_block("file_sink", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                    sx_make_io_signature(0, 0, 0)),
      sx_file_sink_base(filename, true), d_itemsize(itemsize)
{
}

sx_file_sink::~sx_file_sink() = default;

bool sx_file_sink::start()
{
    start_output();
    return sx_sync_block::start();
}

bool sx_file_sink::stop()
{
    stop_output();
    return sx_sync_block::stop();
}

int sx_file_sink::work(int noutput_items, std::vector<const void*>& input_items,
                       std::vector<void*>&)
{
    do_update();
    if (!d_file)
        return noutput_items; // no output: accepted and dropped

    const char* in = static_cast<const char*>(input_items[0]);
    int written = 0;
    while (written < noutput_items) {
        // Cleared so that a stream error that leaves errno unset is reported as EIO and not with a
        // stale reason.
        errno = 0;
        size_t n = fwrite(in + size_t(written) * d_itemsize, d_itemsize,
                          size_t(noutput_items - written), d_file);
        if (n == 0) {
            if (ferror(d_file)) {
                // Retrying cannot succeed (a full disk, an I/O error): the
                // graph would stall on this input for ever.
                report_failure(errno ? errno : EIO);
                return SX_WORK_FINISHED;
            }
            break;
        }
        written += int(n);
    }

    // In unbuffered mode the items leave the stream before work() returns, and a failed flush
    // finishes the block as a failed write does.
    if (d_unbuffered.load() && report_failure(sx_flush_output(d_file)))
        return SX_WORK_FINISHED;
    return written;
}
