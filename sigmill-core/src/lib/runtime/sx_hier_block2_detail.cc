/*
 * Records the wiring inside one hierarchical block and turns a whole nest of such blocks into
 * edges between stream blocks. Connections between children go into an inner flow graph, while
 * those that name the owner itself become entries in the external input and output tables.
 * Flattening visits each level in turn and follows its edges down through these tables until they
 * reach stream blocks; a level's external ports are thus joined up by the level that encloses it.
 * Children keep a weak link to their parent, which lock and unlock climb to find the outermost
 * block. Nesting is followed with explicit stacks, and the path of entered levels detects a
 * hierarchy that contains itself.
 */
#include "sx_hier_block2_detail.h"

#include <sx_block.h>
#include <sx_flat_flowgraph.h>
#include <sx_hier_block2.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

namespace {

// Null when the block is not hierarchical, which callers use as their test for the kind of block.
sx_hier_block2* as_hier(const sx_basic_block_sptr& block)
{
    return dynamic_cast<sx_hier_block2*>(block.get());
}

// Throws the error of an edge end that is neither a stream block nor a
// hierarchical block.
[[noreturn]] void unresolvable(const sx_endpoint& endpoint, bool is_input)
{
    std::stringstream msg;
    msg << "unable to resolve" << (is_input ? " input " : " output ") << "endpoint " << endpoint;
    throw std::runtime_error(msg.str());
}

} // namespace

// Entering a level that is already being resolved or flattened means the
// hierarchy contains itself.
struct sx_hier_block2_detail::path_t {
    // The levels now open, outermost first. The set beside it holds the same ones, so that the
    // containment test stays quick in a deep hierarchy.
    std::vector<const sx_hier_block2_detail*> levels;
    std::unordered_set<const sx_hier_block2_detail*> entered;

    void enter(const sx_hier_block2_detail* d)
    {
        // Only levels still open count: a block that was entered and left may be entered again, as
        // when two wires lead into it one after the other.
        if (!entered.insert(d).second)
            throw std::runtime_error("hierarchical block '" + d->d_owner->name() +
                                     "' contains itself; cannot flatten");
        levels.push_back(d);
    }
    void leave()
    {
        // The set entry is erased first, while the vector still names the level being left.
        entered.erase(levels.back());
        levels.pop_back();
    }
};

sx_hier_block2_detail::sx_hier_block2_detail(sx_hier_block2* owner)
    : d_owner(owner), d_fg(sx_make_flowgraph())
{
    int min_inputs = owner->input_signature()->min_stream_count();
    int max_inputs = owner->input_signature()->max_stream_count();
    int min_outputs = owner->output_signature()->min_stream_count();
    int max_outputs = owner->output_signature()->max_stream_count();

    // The port tables are sized once from the signature, so the counts must be fixed: a signature
    // of 2 to 2 inputs is accepted, one of 1 to 2 is not.
    if (max_inputs == SX_IO_UNBOUNDED || max_outputs == SX_IO_UNBOUNDED ||
        min_inputs != max_inputs || min_outputs != max_outputs) {
        std::stringstream msg;
        msg << "Hierarchical blocks do not yet support arbitrary or"
            << " variable numbers of inputs or outputs (" << owner->name() << ")";
        throw std::runtime_error(msg.str());
    }
    // An external input may feed several children and needs a list, while an external output has
    // one source and needs a single endpoint. An empty list or a null block marks a port not yet
    // wired.
    d_inputs = std::vector<sx_endpoint_vector_t>(max_inputs);
    d_outputs = sx_endpoint_vector_t(max_outputs);
}

sx_hier_block2_detail::~sx_hier_block2_detail()
{
    // Releasing an inner hierarchical block destroys its detail, which
    // releases its own inner blocks in turn: a deep hierarchy would be
    // destroyed by a recursion as deep as the hierarchy. Instead the
    // outermost destruction on a thread takes over the references that the
    // details destroyed within it hold, and drops them one at a time.
    static thread_local std::vector<std::shared_ptr<const void>>* s_releasing = nullptr;

    std::vector<std::shared_ptr<const void>> held;
    held.reserve(d_blocks.size() + d_outputs.size() + d_inputs.size() + 1);
    for (auto& b : d_blocks)
        held.push_back(std::move(b));
    for (const auto& endp : d_outputs)
        if (endp.block())
            held.push_back(endp.block());
    for (const auto& endps : d_inputs)
        for (const auto& endp : endps)
            held.push_back(endp.block());
    // Goes in last and so comes out first. Its edges hold references too, and blocks that die with
    // it hand over their contents in the same way.
    held.push_back(std::move(d_fg));
    d_owner = nullptr;
    d_blocks.clear();
    d_outputs.clear();
    d_inputs.clear();

    // Another destruction is already draining on this thread, so the references move to its list
    // and this destructor returns without releasing a block itself.
    if (s_releasing) {
        s_releasing->insert(s_releasing->end(), std::make_move_iterator(held.begin()),
                            std::make_move_iterator(held.end()));
        return;
    }
    s_releasing = &held;
    while (!held.empty()) {
        // The reference is moved out and its slot removed before the reset, because the reset can
        // destroy a block whose detail appends to `held` and reallocates it.
        std::shared_ptr<const void> last = std::move(held.back());
        held.pop_back();
        last.reset();
    }
    s_releasing = nullptr;
}

// Null when there is no parent or the parent is already gone. A parent link is only ever set to
// the owner of a detail, so the cast succeeds.
sx_hier_block2_detail* sx_hier_block2_detail::parent_detail() const
{
    sx_basic_block_sptr parent = d_parent.lock();
    if (!parent)
        return nullptr;
    return as_hier(parent)->detail();
}

void sx_hier_block2_detail::set_parent_of(const sx_basic_block_sptr& block)
{
    // Only hierarchical blocks have a parent link. The owner is skipped because it appears as an
    // end of its own external connections and would otherwise become its own parent.
    sx_hier_block2* hb = as_hier(block);
    // The link must be weak: the parent holds its children by shared pointer, and a strong link
    // back would keep both alive for good.
    if (hb && hb != d_owner)
        hb->detail()->d_parent = d_owner->to_basic_block();
}

void sx_hier_block2_detail::clear_parent_of(const sx_basic_block_sptr& block)
{
    sx_hier_block2* hb = as_hier(block);
    if (hb && hb != d_owner)
        hb->detail()->d_parent.reset();
}

void sx_hier_block2_detail::connect(sx_basic_block_sptr block)
{
    std::stringstream msg;
    if (std::find(d_blocks.begin(), d_blocks.end(), block) != d_blocks.end()) {
        msg << "Block " << block << " already connected.";
        throw std::invalid_argument(msg.str());
    }
    // Only a maximum of zero passes on both sides. Blocks with ports are held through their
    // connections instead.
    if (block->input_signature()->max_stream_count() != 0 ||
        block->output_signature()->max_stream_count() != 0) {
        msg << "Block " << block << " must not have any input or output ports";
        throw std::invalid_argument(msg.str());
    }
    // A block without ports held inside itself would make the hierarchy
    // contain itself.
    if (block.get() == d_owner) {
        msg << "Block " << block << " cannot be connected into itself";
        throw std::invalid_argument(msg.str());
    }
    set_parent_of(block);
    d_blocks.push_back(block);
}

void sx_hier_block2_detail::connect(sx_basic_block_sptr src, int src_port, sx_basic_block_sptr dst,
                                    int dst_port)
{
    // This also rules out wiring an external input straight to an external output, where both ends
    // would be the owner.
    if (src == dst)
        throw std::invalid_argument("connect: src and destination blocks cannot be the same");

    std::stringstream msg;
    // Seen from inside, the owner's external inputs are sources and its external outputs are
    // destinations. With the owner as source, port 0, and a child's port 2 as destination, the
    // endpoint child:2 is added to the list of external input 0.
    if (src.get() == d_owner) {
        int max = d_owner->input_signature()->max_stream_count();
        if (src_port < 0 || (max != SX_IO_UNBOUNDED && src_port >= max)) {
            msg << "source port " << src_port << " out of range for " << src;
            throw std::invalid_argument(msg.str());
        }
        connect_input(src_port, dst_port, dst);
    } else if (dst.get() == d_owner) {
        int max = d_owner->output_signature()->max_stream_count();
        if (dst_port < 0 || (max != SX_IO_UNBOUNDED && dst_port >= max)) {
            msg << "destination port " << dst_port << " out of range for " << dst;
            throw std::invalid_argument(msg.str());
        }
        connect_output(dst_port, src_port, src);
    } else {
        // Neither end is the owner, so the inner graph never contains it and applies its own
        // checks on ports, fan-in and item size.
        d_fg->connect(sx_endpoint(src, src_port), sx_endpoint(dst, dst_port));
    }
    // Links are set only once the connection has been accepted.
    set_parent_of(src);
    set_parent_of(dst);
}

// Only the owner's port and exact repeats are checked here. The child's port is tested during
// flattening, by port_wiring for a hierarchical child and by the flat graph's connect for a stream
// block.
void sx_hier_block2_detail::connect_input(int my_port, int port, sx_basic_block_sptr block)
{
    std::stringstream msg;
    if (my_port < 0 || my_port >= static_cast<int>(d_inputs.size())) {
        msg << "input port " << my_port << " out of range for " << block;
        throw std::invalid_argument(msg.str());
    }
    sx_endpoint_vector_t& endps = d_inputs[my_port];
    sx_endpoint endp(block, port);
    if (std::find(endps.begin(), endps.end(), endp) != endps.end()) {
        msg << "external input port " << my_port << " already wired to " << endp;
        throw std::invalid_argument(msg.str());
    }
    endps.push_back(endp);
}

void sx_hier_block2_detail::connect_output(int my_port, int port, sx_basic_block_sptr block)
{
    std::stringstream msg;
    if (my_port < 0 || my_port >= static_cast<int>(d_outputs.size())) {
        msg << "output port " << my_port << " out of range for " << block;
        throw std::invalid_argument(msg.str());
    }
    // A second source for the same external output would leave it unclear whose items leave the
    // block, so the first has to be disconnected before another is accepted.
    if (d_outputs[my_port].block()) {
        msg << "external output port " << my_port << " already connected from "
            << d_outputs[my_port];
        throw std::invalid_argument(msg.str());
    }
    d_outputs[my_port] = sx_endpoint(block, port);
}

void sx_hier_block2_detail::disconnect(sx_basic_block_sptr block)
{
    // Blocks held without ports are looked up first; they cannot be on an edge, so the search can
    // stop there.
    auto p = std::find(d_blocks.begin(), d_blocks.end(), block);
    if (p != d_blocks.end()) {
        d_blocks.erase(p);
        clear_parent_of(block);
        return;
    }

    // The matching edges are copied out before any is removed, since each disconnect erases from
    // the graph's own list and would upset a loop running over it.
    sx_edge_vector_t edges = d_fg->edges();
    sx_edge_vector_t found;
    for (const auto& e : edges)
        if (e.src().block() == block || e.dst().block() == block)
            found.push_back(e);
    if (found.empty()) {
        std::stringstream msg;
        msg << "cannot disconnect block " << block << ", not found";
        throw std::invalid_argument(msg.str());
    }
    for (const auto& e : found)
        disconnect(e.src().block(), e.src().port(), e.dst().block(), e.dst().port());
}

void sx_hier_block2_detail::disconnect(sx_basic_block_sptr src, int src_port,
                                       sx_basic_block_sptr dst, int dst_port)
{
    if (src == dst)
        throw std::invalid_argument("disconnect: source and destination blocks cannot be the same");

    clear_parent_of(src);
    clear_parent_of(dst);

    // The same three cases as in connect, so a connection is looked for in the table or graph
    // where connect stored it.
    if (src.get() == d_owner)
        disconnect_input(src_port, dst_port, dst);
    else if (dst.get() == d_owner)
        disconnect_output(dst_port, src_port, src);
    else
        d_fg->disconnect(sx_endpoint(src, src_port), sx_endpoint(dst, dst_port));
}

void sx_hier_block2_detail::disconnect_input(int my_port, int port, sx_basic_block_sptr block)
{
    std::stringstream msg;
    if (my_port < 0 || my_port >= static_cast<int>(d_inputs.size())) {
        msg << "input port number " << my_port << " out of range for " << block;
        throw std::invalid_argument(msg.str());
    }
    sx_endpoint_vector_t& endps = d_inputs[my_port];
    sx_endpoint endp(block, port);
    auto p = std::find(endps.begin(), endps.end(), endp);
    if (p == endps.end()) {
        msg << "external input port " << my_port << " not connected to " << endp;
        throw std::invalid_argument(msg.str());
    }
    endps.erase(p);
}

void sx_hier_block2_detail::disconnect_output(int my_port, int, sx_basic_block_sptr block)
{
    std::stringstream msg;
    if (my_port < 0 || my_port >= static_cast<int>(d_outputs.size())) {
        msg << "output port number " << my_port << " out of range for " << block;
        throw std::invalid_argument(msg.str());
    }
    if (d_outputs[my_port].block() != block) {
        msg << "block " << block << " not assigned to output " << my_port << ", can't disconnect";
        throw std::invalid_argument(msg.str());
    }
    // A default endpoint has a null block, which is what connect_output and port_wiring test to
    // see that the port is free.
    d_outputs[my_port] = sx_endpoint();
}

void sx_hier_block2_detail::disconnect_all()
{
    d_fg->clear();
    d_blocks.clear();
    // The entries are emptied but the tables keep their length, because their sizes serve as the
    // port range in later checks.
    for (auto& endps : d_inputs)
        endps.clear();
    for (auto& endp : d_outputs)
        endp = sx_endpoint();
}

sx_hier_block2_detail* sx_hier_block2_detail::outermost() const
{
    // Null when the links lead back to a detail already passed: a hierarchy
    // that contains itself has no outermost block.
    std::unordered_set<const sx_hier_block2_detail*> seen;
    const sx_hier_block2_detail* d = this;
    for (;;) {
        seen.insert(d);
        sx_hier_block2_detail* parent = d->parent_detail();
        // A detail without a living parent is the top of the chain. For A inside B inside C, the
        // walk from A passes B and returns C; a block with no parent returns itself.
        if (!parent)
            return const_cast<sx_hier_block2_detail*>(d);
        if (seen.count(parent) != 0)
            return nullptr;
        d = parent;
    }
}

void sx_hier_block2_detail::lock()
{
    // When this block is itself the outermost one, its own lock() is what
    // called us: there is no top block to lock.
    sx_hier_block2_detail* d = outermost();
    if (d && d != this)
        d->d_owner->lock();
}

void sx_hier_block2_detail::unlock()
{
    // The chain is climbed afresh, so the same links must be in place as at lock for the call to
    // reach the same block.
    sx_hier_block2_detail* d = outermost();
    if (d && d != this)
        d->d_owner->unlock();
}

sx_endpoint_vector_t sx_hier_block2_detail::resolve_port(int port, bool is_input) const
{
    path_t path;
    // This level counts as entered from the start, so a wire that leads back into it is reported
    // as self-containment.
    path.enter(this);
    sx_endpoint_vector_t result;
    resolve_from(port, is_input, path, result);
    if (result.empty()) {
        std::stringstream msg;
        msg << "resolve_port: hierarchical block '" << d_owner->name() << "': unable to resolve "
            << (is_input ? "input port " : "output port ") << port;
        throw std::runtime_error(msg.str());
    }
    return result;
}

// Resolves an endpoint as seen from this level: a stream block is returned as it is, and a
// hierarchical child is followed inwards.
sx_endpoint_vector_t sx_hier_block2_detail::resolve_endpoint(const sx_endpoint& endpoint,
                                                             bool is_input) const
{
    path_t path;
    path.enter(this);
    sx_endpoint_vector_t result;
    resolve_endpoint_on(endpoint, is_input, path, result);
    return result;
}

// Returns a begin and end pointer into the port's wiring, never an empty range: an unwired port
// throws instead. An external output gives a range of one. The pointers hold only while the wiring
// stays unchanged.
std::pair<const sx_endpoint*, const sx_endpoint*>
sx_hier_block2_detail::port_wiring(int port, bool is_input) const
{
    std::stringstream msg;
    msg << "resolve_port: hierarchical block '" << d_owner->name() << "': ";
    if (is_input) {
        if (port < 0 || port >= static_cast<int>(d_inputs.size())) {
            msg << "input " << port << " is out of range";
            throw std::runtime_error(msg.str());
        }
        const sx_endpoint_vector_t& fed = d_inputs[port];
        if (fed.empty()) {
            msg << "input " << port << " is not connected internally";
            throw std::runtime_error(msg.str());
        }
        return {fed.data(), fed.data() + fed.size()};
    }
    if (port < 0 || port >= static_cast<int>(d_outputs.size())) {
        msg << "output " << port << " is out of range";
        throw std::runtime_error(msg.str());
    }
    if (!d_outputs[port].block()) {
        msg << "output " << port << " is not connected internally";
        throw std::runtime_error(msg.str());
    }
    return {&d_outputs[port], &d_outputs[port] + 1};
}

// The caller must have entered this level on `path` and must leave it afterwards. Suppose the port
// leads to input 1 of an inner block H and then to S:0, and H's input 1 leads to P:0 and Q:2: the
// result is P:0, Q:2, S:0.
void sx_hier_block2_detail::resolve_from(int port, bool is_input, path_t& path,
                                         sx_endpoint_vector_t& result) const
{
    // Followed level after level on a stack of its own rather than by
    // recursion, so that a hierarchy nested deeper than a thread's stack
    // could follow still resolves. Each entry is the rest of one level's
    // wiring list; the ends come out in list order, depth first.
    std::vector<std::pair<const sx_endpoint*, const sx_endpoint*>> stack;
    stack.push_back(port_wiring(port, is_input));
    while (!stack.empty()) {
        auto& rest = stack.back();
        if (rest.first == rest.second) {
            stack.pop_back();
            // The bottom entry is this level, which the caller entered.
            if (!stack.empty())
                path.leave();
            continue;
        }
        // The position is advanced before the push below, which may reallocate the stack and
        // invalidate `rest`. `endp` stays valid because it refers to the wiring table, not to the
        // stack.
        const sx_endpoint& endp = *rest.first++;
        if (dynamic_cast<sx_block*>(endp.block().get())) {
            result.push_back(endp);
            continue;
        }
        sx_hier_block2* hb = as_hier(endp.block());
        if (!hb)
            unresolvable(endp, is_input);
        const sx_hier_block2_detail* d = hb->detail();
        // Entered before its wiring is pushed, and left when that entry runs out. This keeps one
        // open level for each stack entry above the bottom one.
        path.enter(d);
        stack.push_back(d->port_wiring(endp.port(), is_input));
    }
}

void sx_hier_block2_detail::resolve_endpoint_on(const sx_endpoint& endpoint, bool is_input,
                                                path_t& path, sx_endpoint_vector_t& result) const
{
    if (dynamic_cast<sx_block*>(endpoint.block().get())) {
        result.push_back(endpoint);
        return;
    }
    sx_hier_block2* hb = as_hier(endpoint.block());
    if (!hb)
        unresolvable(endpoint, is_input);
    const sx_hier_block2_detail* d = hb->detail();
    // An exception skips the matching leave. That does no harm, since the path belongs to the
    // outer call and is abandoned with it.
    path.enter(d);
    d->resolve_from(endpoint.port(), is_input, path, result);
    path.leave();
}

void sx_hier_block2_detail::flatten_aux(sx_flat_flowgraph_sptr flat) const
{
    // Depth first, each level's edges before those of the hierarchical
    // blocks it holds (in ascending unique id), on a stack of its own for
    // the same reason as resolution.
    struct level {
        std::vector<const sx_hier_block2_detail*> inner;
        size_t next;
    };
    path_t path;
    path.enter(this);
    std::vector<level> stack;
    // This level's edges are added before the stack entry exists; the entry only lists the inner
    // blocks still to be visited.
    stack.push_back({flatten_level(flat, path), 0});
    while (!stack.empty()) {
        level& top = stack.back();
        if (top.next == top.inner.size()) {
            stack.pop_back();
            // Here the bottom entry leaves as well, because this method entered its own level
            // itself, unlike resolve_from.
            path.leave();
            continue;
        }
        // The index moves on before the push below, after which `top` may no longer be valid.
        const sx_hier_block2_detail* d = top.inner[top.next++];
        path.enter(d);
        std::vector<const sx_hier_block2_detail*> inner = d->flatten_level(flat, path);
        stack.push_back({std::move(inner), 0});
    }
}

// Adds the edges of this one level to `flat` and returns the hierarchical blocks directly inside
// it, each once. `path` must already contain this level.
std::vector<const sx_hier_block2_detail*>
sx_hier_block2_detail::flatten_level(const sx_flat_flowgraph_sptr& flat, path_t& path) const
{
    sx_edge_vector_t edges = d_fg->edges();
    for (const auto& e : edges) {
        sx_endpoint_vector_t srcs, dsts;
        resolve_endpoint_on(e.src(), false, path, srcs);
        resolve_endpoint_on(e.dst(), true, path, dsts);
        // The source side resolves to exactly one end, since an external output has a single
        // source at each level. The destination may fan out: an edge into an inner input wired to
        // three stream blocks becomes three flat edges.
        for (const auto& s : srcs)
            for (const auto& d : dsts)
                flat->connect(s, d);
    }
    sx_basic_block_vector_t blocks = d_fg->calc_used_blocks();
    // Blocks without ports are on no edge, so they are added here. A hierarchical one is still
    // visited for its contents, while a stream block without ports leaves nothing in the flat
    // graph, which receives edges only.
    blocks.insert(blocks.end(), d_blocks.begin(), d_blocks.end());
    for (size_t i = 0; i < d_inputs.size(); i++) {
        // Each declared port must be wired inside, even when nothing outside uses it; otherwise
        // flattening stops here.
        if (d_inputs[i].empty()) {
            std::stringstream msg;
            msg << "In hierarchical block " << d_owner->name() << ", input " << i
                << " is not connected internally";
            throw std::runtime_error(msg.str());
        }
        // A child wired only to external ports is not in the inner graph, so without this its own
        // inner edges would be lost.
        for (const auto& endp : d_inputs[i])
            blocks.push_back(endp.block());
    }
    for (size_t i = 0; i < d_outputs.size(); i++) {
        if (!d_outputs[i].block()) {
            std::stringstream msg;
            msg << "In hierarchical block " << d_owner->name() << ", output " << i
                << " is not connected internally";
            throw std::runtime_error(msg.str());
        }
        blocks.push_back(d_outputs[i].block());
    }

    // A child appears once for each place it is wired. Repeats must go, because flattening the
    // same block twice would add its edges again and the flat graph would reject the second feed
    // of an input.
    std::sort(blocks.begin(), blocks.end(),
              [](const sx_basic_block_sptr& a, const sx_basic_block_sptr& b) {
                  return a->unique_id() < b->unique_id();
              });
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

    std::vector<const sx_hier_block2_detail*> inner;
    for (const auto& b : blocks)
        if (sx_hier_block2* hb = as_hier(b))
            if (hb != d_owner)
                inner.push_back(hb->detail());
    return inner;
}
