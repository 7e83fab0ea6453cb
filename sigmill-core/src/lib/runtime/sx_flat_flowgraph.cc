#include "sx_flat_flowgraph.h"

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_vmcircbuf_sysconfig.h>

#include <tessel.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// A buffer holds at least this many bytes' worth of items before other needs.
const unsigned s_fixed_buffer_size = 65536;

sx_block_sptr as_block(const sx_basic_block_sptr& block, const char* who)
{
    sx_block_sptr b = std::dynamic_pointer_cast<sx_block>(block);
    if (!b)
        throw std::runtime_error(std::string(who) + " found non-sx_block");
    return b;
}

bool same_edge(const sx_edge& a, const sx_edge& b)
{
    return a.src() == b.src() && a.dst() == b.dst();
}

// The most input items a reading block may need at once: its history plus
// one output multiple's worth of input.
double reader_need(const sx_block_sptr& reader)
{
    double rate = reader->relative_rate();
    double per_call = rate > 0.0 ? reader->output_multiple() / rate : 0.0;
    return static_cast<double>(reader->history()) + per_call;
}

// The most items of item_size bytes (not 0) that one buffer can hold.
double most_items(unsigned item_size)
{
    const int64_t item = item_size;
    const int64_t granularity = sx_vmcircbuf_sysconfig::get_default_factory()->granularity();
    int64_t a = granularity, b = item;
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    const int64_t granule_bytes = granularity / a * item;
    return static_cast<double>(INT_MAX / granule_bytes * granule_bytes / item);
}

// Whether one buffer can hold `nitems` items of item_size bytes: its bytes
// are counted in an int, in whole granules of the memory factory (asked
// only for counts near the limit).
bool buffer_can_hold(double nitems, unsigned item_size)
{
    if (item_size == 0 || nitems <= static_cast<double>(INT_MAX / item_size / 2))
        return true;
    return nitems <= most_items(item_size);
}

// A block whose calls need more items in one buffer than a buffer can hold
// could never run.
[[noreturn]] void refuse_buffer(const sx_block_sptr& block, double nitems, unsigned item_size)
{
    std::stringstream msg;
    msg << "allocate_buffer: " << sx_basic_block_sptr(block) << " needs a buffer of "
        << static_cast<unsigned long long>(nitems) << " items of " << item_size
        << " bytes, more than a buffer can hold";
    throw std::runtime_error(msg.str());
}

} // namespace

sx_flat_flowgraph_sptr sx_make_flat_flowgraph()
{
    return std::make_shared<sx_flat_flowgraph>();
}

sx_flat_flowgraph::sx_flat_flowgraph() = default;
sx_flat_flowgraph::~sx_flat_flowgraph() = default;

void sx_flat_flowgraph::setup_connections()
{
    sx_basic_block_vector_t blocks = calc_used_blocks();

    // Every buffer exists before any reader is attached: a block may read
    // from a block that comes later in the list.
    for (const auto& b : blocks) {
        sx_block_detail_sptr detail = allocate_block_detail(b);
        as_block(b, "allocate_buffer")->set_detail(detail);
    }
    for (const auto& b : blocks) {
        connect_block_inputs(b);
        sx_block_sptr block = as_block(b, "connect_block_inputs");
        block->set_unaligned(0);
        block->set_is_unaligned(false);
    }
}

sx_block_detail_sptr sx_flat_flowgraph::allocate_block_detail(sx_basic_block_sptr block)
{
    unsigned ninputs = calc_used_ports(block, true).size();
    unsigned noutputs = calc_used_ports(block, false).size();
    sx_block_detail_sptr detail = sx_make_block_detail(ninputs, noutputs);
    for (unsigned i = 0; i < noutputs; i++)
        detail->set_output(i, allocate_buffer(block, i));
    return detail;
}

sx_buffer_sptr sx_flat_flowgraph::allocate_buffer(sx_basic_block_sptr block, int port)
{
    sx_block_sptr writer = as_block(block, "allocate_buffer");
    unsigned item_size = writer->output_signature()->sizeof_stream_item(port);

    // Room for two of the writer's calls: its calls are offered at most
    // half of the buffer.
    double nitems = static_cast<double>(s_fixed_buffer_size / item_size);
    const double writer_need = 2.0 * writer->output_multiple();
    if (nitems < writer_need) {
        if (!buffer_can_hold(writer_need, item_size))
            refuse_buffer(writer, writer_need, item_size);
        nitems = writer_need;
    }

    for (const auto& b : calc_downstream_blocks(block, port)) {
        sx_block_sptr reader = as_block(b, "allocate_buffer");
        // A relative rate of 0 would need an infinite buffer; such a reader
        // adds no term of its own.
        if (reader->relative_rate() == 0.0)
            continue;
        double x = static_cast<double>(reader->history()) +
                   static_cast<double>(reader->output_multiple()) * (1.0 / reader->relative_rate());
        double v = std::floor(2.0 * x);
        // Room for two of the reader's calls where a buffer can hold it;
        // room for one will do (its calls are sized to what the buffer
        // holds); less can never feed it.
        if (!buffer_can_hold(v, item_size)) {
            if (!buffer_can_hold(std::ceil(x), item_size))
                refuse_buffer(reader, std::ceil(x), item_size);
            v = most_items(item_size);
        }
        nitems = std::max(nitems, v);
    }
    return sx_make_buffer(static_cast<int>(nitems), item_size, writer);
}

void sx_flat_flowgraph::connect_block_inputs(sx_basic_block_sptr block)
{
    sx_block_sptr grblock = as_block(block, "connect_block_inputs");
    sx_block_detail_sptr detail = grblock->detail();

    for (const auto& e : calc_upstream_edges(block)) {
        sx_block_sptr src = as_block(e.src().block(), "connect_block_inputs");
        sx_buffer_sptr buffer = src->detail()->output(e.src().port());
        sx_buffer_reader_sptr reader =
            sx_buffer_add_reader(buffer, static_cast<int>(grblock->history()) - 1, grblock);
        detail->set_input(e.dst().port(), reader);
    }
}

bool sx_flat_flowgraph::needs_new_detail(const sx_block_sptr& block) const
{
    // A detail's slot counts are fixed; a block whose number of connected
    // ports changed gets a fresh detail rather than empty or missing slots.
    sx_block_detail_sptr detail = block->detail();
    if (!detail)
        return true;
    return detail->ninputs() != calc_used_ports(block, true).size() ||
           detail->noutputs() != calc_used_ports(block, false).size();
}

void sx_flat_flowgraph::check_kept_buffers(const sx_flat_flowgraph_sptr& old) const
{
    // A kept buffer is never resized: refuse a new reader that it cannot
    // serve before any state is changed.
    for (const auto& e : d_edges) {
        bool kept = false;
        for (const auto& oe : old->edges())
            if (same_edge(e, oe))
                kept = true;
        if (kept)
            continue;
        sx_block_sptr src = std::dynamic_pointer_cast<sx_block>(e.src().block());
        sx_block_sptr dst = std::dynamic_pointer_cast<sx_block>(e.dst().block());
        if (!src || !dst || needs_new_detail(src))
            continue;
        sx_block_detail_sptr detail = src->detail();
        if (static_cast<unsigned>(e.src().port()) >= detail->noutputs())
            continue;
        sx_buffer_sptr buffer = detail->output(e.src().port());
        if (reader_need(dst) > static_cast<double>(buffer->capacity())) {
            std::stringstream msg;
            msg << "merge_connections: the buffer of " << e.src() << " (" << buffer->capacity()
                << " items) is too small for " << e.dst() << "; stop and start the graph instead";
            throw std::runtime_error(msg.str());
        }
    }
}

void sx_flat_flowgraph::merge_connections(sx_flat_flowgraph_sptr old)
{
    check_kept_buffers(old);

    // Details for blocks that have none, or whose port counts changed.
    for (const auto& b : d_blocks) {
        sx_block_sptr block = as_block(b, "allocate_buffer");
        if (needs_new_detail(block)) {
            block->set_detail(allocate_block_detail(b));
            block->set_unaligned(0);
            block->set_is_unaligned(false);
        }
    }

    // Inputs of vanished connections let go of their readers.
    for (const auto& oe : old->edges()) {
        bool kept = false;
        for (const auto& e : d_edges)
            if (same_edge(e, oe))
                kept = true;
        if (kept)
            continue;
        sx_block_sptr dst = std::dynamic_pointer_cast<sx_block>(oe.dst().block());
        if (!dst || !dst->detail())
            continue;
        sx_block_detail_sptr detail = dst->detail();
        if (static_cast<unsigned>(oe.dst().port()) < detail->ninputs())
            detail->set_input(oe.dst().port(), sx_buffer_reader_sptr());
    }

    // Wiring: kept blocks keep readers that still read the right buffer.
    for (const auto& b : d_blocks) {
        sx_block_sptr block = as_block(b, "connect_block_inputs");
        if (!old->has_block_p(b)) {
            connect_block_inputs(b);
            setup_buffer_alignment(block);
            continue;
        }
        sx_block_detail_sptr detail = block->detail();
        unsigned ninputs = calc_used_ports(b, true).size();
        for (unsigned i = 0; i < ninputs; i++) {
            sx_edge edge = calc_upstream_edge(b, static_cast<int>(i));
            sx_block_sptr src = as_block(edge.src().block(), "connect_block_inputs");
            sx_buffer_sptr buffer = src->detail()->output(edge.src().port());
            sx_buffer_reader_sptr current = i < detail->ninputs() ? detail->input(i) : nullptr;
            if (current && current->upstream() == buffer)
                continue;
            detail->set_input(
                i, sx_buffer_add_reader(buffer, static_cast<int>(block->history()) - 1, block));
        }
    }
}

void sx_flat_flowgraph::setup_buffer_alignment(sx_block_sptr block)
{
    const uintptr_t alignment = tessel_get_alignment();
    sx_block_detail_sptr detail = block->detail();

    // Each position moves by the distance past its boundary, but never past
    // what its reader may read or its writer may write.
    for (unsigned i = 0; i < detail->ninputs(); i++) {
        sx_buffer_reader_sptr reader = detail->input(i);
        uintptr_t r = reinterpret_cast<uintptr_t>(reader->read_pointer()) % alignment;
        if (r != 0) {
            int n = static_cast<int>(r / reader->item_size());
            int available;
            {
                boost::mutex::scoped_lock guard(reader->buffer_mutex());
                available = reader->items_available();
            }
            reader->update_read_pointer(std::min(n, available));
        }
        block->set_unaligned(0);
        block->set_is_unaligned(false);
    }
    for (unsigned i = 0; i < detail->noutputs(); i++) {
        sx_buffer_sptr buffer = detail->output(i);
        uintptr_t r = reinterpret_cast<uintptr_t>(buffer->write_pointer()) % alignment;
        if (r != 0) {
            int n = static_cast<int>(r / buffer->item_size());
            int space;
            {
                boost::mutex::scoped_lock guard(buffer->buffer_mutex());
                space = buffer->space_available();
            }
            buffer->update_write_pointer(std::min(n, space));
        }
        block->set_unaligned(0);
        block->set_is_unaligned(false);
    }
}

void sx_flat_flowgraph::dump()
{
    for (const auto& e : d_edges)
        std::cout << " edge: " << e << std::endl;

    for (const auto& b : d_blocks) {
        std::cout << " block: " << b << std::endl;
        sx_block_sptr block = std::dynamic_pointer_cast<sx_block>(b);
        if (!block || !block->detail())
            continue;
        sx_block_detail_sptr detail = block->detail();
        std::cout << "  detail @" << detail.get() << ":" << std::endl;
        for (unsigned i = 0; i < detail->noutputs(); i++)
            std::cout << "   output " << i << ": " << detail->output(i).get() << std::endl;
        for (unsigned i = 0; i < detail->ninputs(); i++) {
            sx_buffer_reader_sptr r = detail->input(i);
            std::cout << "   reader " << i << ": " << r.get()
                      << " reading from buffer=" << r->upstream().get() << std::endl;
        }
    }
}

sx_block_vector_t sx_flat_flowgraph::make_block_vector(const sx_basic_block_vector_t& blocks)
{
    sx_block_vector_t result;
    for (const auto& b : blocks)
        result.push_back(std::dynamic_pointer_cast<sx_block>(b));
    return result;
}
