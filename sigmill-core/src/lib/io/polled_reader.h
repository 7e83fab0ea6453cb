#pragma once
// Reading whole items from a stdio stream on a pipe, FIFO, socket or
// character device in a way that a graph's stop() can end.

#include <cstddef>
#include <cstdio>
#include <vector>

// Puts the stream's descriptor in non-blocking mode when it is not a regular
// file (or a block device), so that a read never waits inside stdio; read()
// then waits through sx_wait_fd, in slices that a thread interruption ends.
// The bytes of an item not yet complete are kept between calls, so neither
// a short read nor a stop loses or splits an item. On a FIFO that has had
// no writer yet (opened without waiting for one) the reader waits for a
// writer instead of taking the empty FIFO for the end; the end is the close
// of the last writer. On a regular file the reader stays inactive and the
// stream is read as usual.
class sx_polled_reader {
  public:
    sx_polled_reader(FILE* fp, size_t unit_bytes);

    bool active() const { return d_active; }

    // Up to nunits (at least 1) whole units into buf: at least
    // one, once any has arrived, without waiting for more; 0 at the end of
    // the stream (a part unit is dropped); -1 on a read error (errno set).
    // A stop while nothing has arrived raises boost::thread_interrupted
    // with the bytes of a part unit kept.
    long read(char* buf, size_t nunits);

    // Drops a part unit (after the stream was moved).
    void discard() { d_held = 0; }

  private:
    FILE* d_fp;
    size_t d_unit;
    bool d_active;
    bool d_fifo;
    std::vector<char> d_residue;
    size_t d_held;
};
