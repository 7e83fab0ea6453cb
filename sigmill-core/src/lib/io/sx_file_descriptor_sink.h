#pragma once
// Sink that writes raw items to an open descriptor.

#include <sx_sync_block.h>

#include <cstddef>

class sx_file_descriptor_sink;
typedef std::shared_ptr<sx_file_descriptor_sink> sx_file_descriptor_sink_sptr;

// Writes items of `itemsize` bytes to the open descriptor `fd`, which it
// takes over (closed by the block's destructor).
sx_file_descriptor_sink_sptr sx_make_file_descriptor_sink(size_t itemsize, int fd);

// Writes every item of its input to the descriptor, retrying interrupted
// and partial writes; any other write error (a pipe without reader, a full
// disk) prints "sx_file_descriptor_sink" and the reason and finishes the
// block. Waits for room in slices that a stop of the graph can end.
class sx_file_descriptor_sink : public sx_sync_block {
  public:
    ~sx_file_descriptor_sink() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_file_descriptor_sink_sptr sx_make_file_descriptor_sink(size_t itemsize, int fd);
    sx_file_descriptor_sink(size_t itemsize, int fd);

    size_t d_itemsize;
    int d_fd;
    size_t d_max_write; // bytes per write: no more than a pipe takes without blocking
};
