#pragma once
// Test helper: a block with an input buffer wired by hand, so that its
// general_work can be called directly and what it consumed read back.

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <cstring>
#include <memory>
#include <vector>

namespace sxtest {

// A stand-in writer of a hand-wired input buffer.
class hand_block : public sx_block {
  public:
    explicit hand_block(int item_size)
        : sx_block("hand", sx_make_io_signature(0, 0, 0), sx_make_io_signature(1, 1, item_size))
    {
    }
    int general_work(int, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return 0;
    }
};

// Gives `block` a detail whose one input reads a buffer that already holds
// `items`, so that its general_work can be called by hand and what it
// consumes read back from the reader.
template <typename T> struct wired_input {
    wired_input(const sx_block_sptr& block, int noutputs, const std::vector<T>& items)
    {
        writer = std::make_shared<hand_block>(sizeof(T));
        writer->set_detail(sx_make_block_detail(0, 1));
        buffer = sx_make_buffer(static_cast<int>(items.size()) + 1, sizeof(T), writer);
        writer->detail()->set_output(0, buffer);
        block->set_detail(sx_make_block_detail(1, noutputs));
        reader = sx_buffer_add_reader(buffer, 0, block);
        block->detail()->set_input(0, reader);
        std::memcpy(buffer->write_pointer(), items.data(), items.size() * sizeof(T));
        buffer->update_write_pointer(static_cast<int>(items.size()));
    }
    std::shared_ptr<hand_block> writer;
    sx_buffer_sptr buffer;
    sx_buffer_reader_sptr reader;
};

} // namespace sxtest
