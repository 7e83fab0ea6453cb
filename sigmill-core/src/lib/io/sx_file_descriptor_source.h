#pragma once
// Source that reads raw items from an open descriptor.

#include <sx_sync_block.h>

#include <cstddef>
#include <vector>

class sx_file_descriptor_source;
typedef std::shared_ptr<sx_file_descriptor_source> sx_file_descriptor_source_sptr;

// Reads items of `itemsize` bytes from the open descriptor `fd`, which it
// takes over (closed by the block's destructor), once or, with `repeat`
// true, from the start again at each end.
sx_file_descriptor_source_sptr sx_make_file_descriptor_source(size_t itemsize, int fd,
                                                              bool repeat = false);

// Reads a file, pipe or device and delivers whole items only: the bytes of
// an item that a read ends inside are kept and completed by later reads.
// With repeat it seeks back to offset 0 at the end (which fails on a pipe);
// a pass from the start that yields no item finishes the block. Waits for
// data in slices that a stop of the graph can end.
class sx_file_descriptor_source : public sx_sync_block {
  public:
    ~sx_file_descriptor_source() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_file_descriptor_source_sptr sx_make_file_descriptor_source(size_t itemsize, int fd,
                                                                         bool repeat);
    sx_file_descriptor_source(size_t itemsize, int fd, bool repeat);

    // Whole items of nbytes valid bytes in buf; the rest becomes the residue.
    int handle_residue(char* buf, int nbytes);
    // At least one whole item into buf (room for nitems): the count, 0 at the
    // end or -1 on a read error (errno set).
    int read_items(char* buf, int nitems);

    size_t d_itemsize;
    int d_fd;
    bool d_repeat;
    std::vector<char> d_residue;
    int d_residue_bytes;
};
