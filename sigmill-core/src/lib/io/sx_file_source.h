#pragma once
// Source that reads raw items from a file, once or in a loop.

#include <sx_sync_block.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class sx_polled_reader;
class sx_file_source;
typedef std::shared_ptr<sx_file_source> sx_file_source_sptr;

// Reads items of `itemsize` bytes from the file `filename`, once or, with
// `repeat` true, in a loop. std::runtime_error "can't open file" when
// filename cannot be read.
sx_file_source_sptr sx_make_file_source(size_t itemsize, const char* filename, bool repeat = false);

// Reads whole items back to back from a file (a trailing part item is never
// delivered). With repeat it starts over at the end; a pass from the start
// that yields no item (an empty file, one shorter than an item) finishes the
// block, as does a read error or a failed rewind, each with one report.
// On a FIFO, pipe, socket or character device a call delivers the items
// that have arrived without waiting for more, and stopping the graph ends a
// wait for the first. The factory does not wait for a FIFO's writer: the
// source waits for one in work, takes its items in order, and finishes at
// the close of the last writer (with repeat, the rewind of a FIFO fails
// and is reported as above).
class sx_file_source : public sx_sync_block {
  public:
    ~sx_file_source() override;

    // Moves the next read to offset items from whence (SEEK_SET, SEEK_CUR,
    // SEEK_END); false when the stream refuses the position, which then
    // changes nothing (a part item read from a pipe is kept). May be called
    // from any thread while the graph runs: the reads after it come from
    // the new position.
    bool seek(int offset, int whence);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_file_source_sptr sx_make_file_source(size_t itemsize, const char* filename,
                                                   bool repeat);
    sx_file_source(size_t itemsize, const char* filename, bool repeat);

    size_t d_itemsize;
    FILE* d_file;
    bool d_repeat;
    std::string d_filename;
    bool d_empty_pass; // rewound, and nothing read since
    bool d_finished;   // a failure has been reported; every later call finishes
    // Set by a successful seek: the part item held from the old position is
    // dropped by the work thread, which alone touches the reader.
    std::atomic<bool> d_moved;
    std::unique_ptr<sx_polled_reader> d_reader;
};
