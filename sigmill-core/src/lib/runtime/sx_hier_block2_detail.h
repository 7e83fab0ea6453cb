#pragma once
// The wiring of one hierarchical block and its flattening.

#include <sx_flowgraph.h>

#include <memory>
#include <utility>
#include <vector>

class sx_flat_flowgraph;
typedef std::shared_ptr<sx_flat_flowgraph> sx_flat_flowgraph_sptr;

// Everything a hierarchical block knows about its inside: the edges between
// its inner blocks, the inner ports that each of its external ports stands
// for, the blocks it holds without streams, and a link to the block it is
// itself connected into. Created and deleted by its owner.
class sx_hier_block2_detail {
  public:
    // std::runtime_error for an owner with a variable or unbounded number of streams.
    explicit sx_hier_block2_detail(sx_hier_block2* owner);
    ~sx_hier_block2_detail();
    sx_hier_block2_detail(const sx_hier_block2_detail&) = delete;
    sx_hier_block2_detail& operator=(const sx_hier_block2_detail&) = delete;

    void connect(sx_basic_block_sptr block);
    void connect(sx_basic_block_sptr src, int src_port, sx_basic_block_sptr dst, int dst_port);
    void disconnect(sx_basic_block_sptr block);
    void disconnect(sx_basic_block_sptr src, int src_port, sx_basic_block_sptr dst, int dst_port);
    void disconnect_all();

    // Forward to the outermost enclosing hierarchical block.
    void lock();
    void unlock();

    void connect_input(int my_port, int port, sx_basic_block_sptr block);
    void connect_output(int my_port, int port, sx_basic_block_sptr block);
    void disconnect_input(int my_port, int port, sx_basic_block_sptr block);
    void disconnect_output(int my_port, int port, sx_basic_block_sptr block);

    // The stream-block ports behind external port `port` of the owner.
    sx_endpoint_vector_t resolve_port(int port, bool is_input) const;
    // The stream-block ports that an edge end stands for.
    sx_endpoint_vector_t resolve_endpoint(const sx_endpoint& endpoint, bool is_input) const;
    // Adds this level and every level below it to the flat graph.
    void flatten_aux(sx_flat_flowgraph_sptr flat) const;

    // The detail of the block this one is connected into, or null.
    sx_hier_block2_detail* parent_detail() const;

  private:
    void set_parent_of(const sx_basic_block_sptr& block);
    void clear_parent_of(const sx_basic_block_sptr& block);
    sx_hier_block2_detail* outermost() const;
    // The levels being resolved or flattened, outermost first.
    struct path_t;
    // This level's edges into the flat graph; returns the hierarchical
    // blocks it holds, in ascending unique id.
    std::vector<const sx_hier_block2_detail*> flatten_level(const sx_flat_flowgraph_sptr& flat,
                                                            path_t& path) const;
    // Checks external port `port` and returns its wiring: the inner inputs
    // it feeds, or the one inner output that feeds it.
    std::pair<const sx_endpoint*, const sx_endpoint*> port_wiring(int port, bool is_input) const;
    // Appends the stream-block ports behind external port `port` (this
    // level on the path) or behind `endpoint` to `result`.
    void resolve_from(int port, bool is_input, path_t& path, sx_endpoint_vector_t& result) const;
    void resolve_endpoint_on(const sx_endpoint& endpoint, bool is_input, path_t& path,
                             sx_endpoint_vector_t& result) const;

    sx_hier_block2* d_owner;
    // Non-owning link to the enclosing block: a weak reference to its owner,
    // so a link to a destroyed block is never followed.
    std::weak_ptr<sx_basic_block> d_parent;
    sx_flowgraph_sptr d_fg;
    std::vector<sx_endpoint_vector_t> d_inputs;
    sx_endpoint_vector_t d_outputs;
    sx_basic_block_vector_t d_blocks;
};
