#pragma once
// Test helper: stream blocks wired by hand through buffers and details, the
// way the flat flow graph sets them up, without running a scheduler.

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>

#include <memory>
#include <string>
#include <vector>

namespace sxtest {

// A stream block with a fixed number of 4-byte inputs and outputs whose work
// does nothing.
class stub_block : public sx_block {
  public:
    stub_block(const std::string& name, int ninputs, int noutputs)
        : sx_block(name, sx_make_io_signature(ninputs, ninputs, 4),
                   sx_make_io_signature(noutputs, noutputs, 4))
    {
    }
    int general_work(int, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return 0;
    }
};

inline std::shared_ptr<stub_block> make_stub(const std::string& name, int ninputs, int noutputs)
{
    auto b = std::make_shared<stub_block>(name, ninputs, noutputs);
    b->set_detail(sx_make_block_detail(ninputs, noutputs));
    return b;
}

// Gives `writer` a new buffer on output `out` of `nitems` 4-byte items.
inline sx_buffer_sptr attach_output(const sx_block_sptr& writer, unsigned out, int nitems = 4096)
{
    sx_buffer_sptr buffer = sx_make_buffer(nitems, 4, writer);
    writer->detail()->set_output(out, buffer);
    return buffer;
}

// Attaches input `in` of `reader` to `buffer` with the reader's history
// preload, as the flat flow graph does.
inline sx_buffer_reader_sptr attach_input(const sx_buffer_sptr& buffer, const sx_block_sptr& reader,
                                          unsigned in)
{
    sx_buffer_reader_sptr r =
        sx_buffer_add_reader(buffer, static_cast<int>(reader->history()) - 1, reader);
    reader->detail()->set_input(in, r);
    return r;
}

// Runs fn with the buffer's mutex held (for the queries that expect it).
template <typename F> auto locked(const sx_buffer_sptr& buffer, F fn) -> decltype(fn())
{
    boost::lock_guard<boost::mutex> guard(buffer->buffer_mutex());
    return fn();
}

} // namespace sxtest
