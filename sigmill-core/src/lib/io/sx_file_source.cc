#include "sx_file_source.h"

#include <file_open.h>
#include <polled_reader.h>
#include <sx_sptr_magic.h>

#include <cstdint>
#include <sys/types.h>

sx_file_source_sptr sx_make_file_source(size_t itemsize, const char* filename, bool repeat)
{
    return std::dynamic_pointer_cast<sx_file_source>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_file_source(itemsize, filename, repeat)));
}

sx_file_source::sx_file_source(size_t itemsize, const char* filename, bool repeat)
    : sx_sync_block("file_source", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, static_cast<int>(itemsize))),
      d_itemsize(itemsize), d_file(nullptr), d_repeat(repeat), d_filename(filename),
      d_empty_pass(false), d_finished(false), d_moved(false)
{
    // Not waiting for a FIFO's writer here: work waits, where stop() can end it.
    d_file = sx_open_input_stream(filename, false);
    d_reader.reset(new sx_polled_reader(d_file, itemsize));
}

sx_file_source::~sx_file_source()
{
    if (d_file)
        fclose(d_file);
}

bool sx_file_source::seek(int offset, int whence)
{
    // The item offset is a signed 32-bit count; the byte offset is 64-bit.
    const int32_t items = offset;
    // The stream's own lock orders the move with the reads of work.
    if (fseeko(d_file, static_cast<off_t>(items) * static_cast<off_t>(d_itemsize), whence) != 0)
        return false;
    d_moved.store(true);
    return true;
}

int sx_file_source::work(int noutput_items, std::vector<const void*>&,
                         std::vector<void*>& output_items)
{
    if (d_finished)
        return SX_WORK_FINISHED;
    if (noutput_items == 0)
        return 0;

    char* out = static_cast<char*>(output_items[0]);
    int remaining = noutput_items;
    for (;;) {
        if (d_moved.exchange(false))
            d_reader->discard();
        size_t n;
        if (d_reader->active()) {
            // The items that have arrived are delivered at once.
            long r = d_reader->read(out, size_t(remaining));
            if (r > 0) {
                d_empty_pass = false;
                return int(r);
            }
            if (r < 0) {
                perror(d_filename.c_str());
                d_finished = true;
                return SX_WORK_FINISHED;
            }
            n = 0; // the end of the stream
        } else {
            n = fread(out, d_itemsize, size_t(remaining), d_file);
        }
        if (n > 0) {
            d_empty_pass = false;
            remaining -= int(n);
            out += n * d_itemsize;
            if (remaining == 0)
                return noutput_items;
            continue;
        }

        const int nread = noutput_items - remaining;
        if (ferror(d_file)) {
            perror(d_filename.c_str());
            d_finished = true;
            return nread > 0 ? nread : SX_WORK_FINISHED;
        }
        // A pass from the start that gave nothing would loop for ever.
        if (!d_repeat || d_empty_pass)
            return nread > 0 ? nread : SX_WORK_FINISHED;
        if (fseeko(d_file, 0, SEEK_SET) != 0) {
            fputs("[sx_file_source] fseek failed\n", stderr);
            d_finished = true;
            return nread > 0 ? nread : SX_WORK_FINISHED;
        }
        d_reader->discard();
        d_empty_pass = true;
    }
}
