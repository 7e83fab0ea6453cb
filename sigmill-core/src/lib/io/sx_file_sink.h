#pragma once
// Sink that writes its items to a file as raw bytes.

#include <sx_file_sink_base.h>
#include <sx_sync_block.h>

#include <cstddef>

class sx_file_sink;
typedef std::shared_ptr<sx_file_sink> sx_file_sink_sptr;

// Writes items of `itemsize` bytes to the file `filename` (created or
// truncated). std::invalid_argument "sx_io_signature(3)" for an item size
// of 0; std::runtime_error "can't open file" when filename cannot be
// written.
sx_file_sink_sptr sx_make_file_sink(size_t itemsize, const char* filename);

// Writes every item of its input back to back in host byte order, with no
// header. open() and close() redirect the output from any thread; the
// change takes effect at the start of the next work call, or at once when
// the graph has stopped. When the graph stops, every accepted item is in the
// file. A write error (a full disk) prints one line naming the file and
// finishes the block.
class sx_file_sink : public sx_sync_block, public sx_file_sink_base {
  public:
    ~sx_file_sink() override;

    bool start() override;
    bool stop() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_file_sink_sptr sx_make_file_sink(size_t itemsize, const char* filename);
    sx_file_sink(size_t itemsize, const char* filename);

    size_t d_itemsize;
};
