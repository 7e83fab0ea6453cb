#pragma once
// Flow graph: blocks joined by item streams, with the connection checks,
// validation, topological order and partitions that running a graph needs.

#include <sx_basic_block.h>

#include <iosfwd>
#include <memory>
#include <vector>

// One end of an edge: a port of a block. Holds the block alive.
class sx_endpoint {
  public:
    sx_endpoint() : d_port(0) {}
    // Port number `port` (0 up) of `block`.
    sx_endpoint(sx_basic_block_sptr block, int port) : d_block(std::move(block)), d_port(port) {}

    const sx_basic_block_sptr& block() const { return d_block; }
    int port() const { return d_port; }

    // Same block object and same port.
    bool operator==(const sx_endpoint& other) const
    {
        return d_block == other.d_block && d_port == other.d_port;
    }
    bool operator!=(const sx_endpoint& other) const { return !(*this == other); }

  private:
    sx_basic_block_sptr d_block;
    int d_port;
};

// A directed connection from an output port to an input port.
class sx_edge {
  public:
    sx_edge() = default;
    // The connection from output endpoint `src` to input endpoint `dst`.
    sx_edge(const sx_endpoint& src, const sx_endpoint& dst) : d_src(src), d_dst(dst) {}
    ~sx_edge()
    {
        // The destination's block is released before the source's.
        d_dst = sx_endpoint();
        d_src = sx_endpoint();
    }
    sx_edge(const sx_edge&) = default;
    sx_edge& operator=(const sx_edge&) = default;

    const sx_endpoint& src() const { return d_src; }
    const sx_endpoint& dst() const { return d_dst; }

  private:
    sx_endpoint d_src;
    sx_endpoint d_dst;
};

typedef std::vector<sx_endpoint> sx_endpoint_vector_t;
typedef std::vector<sx_edge> sx_edge_vector_t;
typedef std::vector<sx_basic_block_sptr> sx_basic_block_vector_t;
typedef std::vector<sx_basic_block_vector_t> sx_basic_block_vector_vector_t;

class sx_flowgraph;
typedef std::shared_ptr<sx_flowgraph> sx_flowgraph_sptr;

sx_flowgraph_sptr sx_make_flowgraph();

// The edges of one graph in connection order, and the block list that its
// last validation found in use. Every query scans the edge list afresh; the
// graph takes no lock and is used by one thread at a time. Block lists that
// it sorts are ordered by unique id, which is the order of creation.
class sx_flowgraph {
  public:
    sx_flowgraph();
    ~sx_flowgraph();
    sx_flowgraph(const sx_flowgraph&) = delete;
    sx_flowgraph& operator=(const sx_flowgraph&) = delete;

    // Appends the edge from output `src` to input `dst` after the port,
    // fan-in and item-size checks; std::invalid_argument and no change when
    // one fails.
    void connect(const sx_endpoint& src, const sx_endpoint& dst);
    // Removes the edge from `src` to `dst`; std::invalid_argument when it is
    // not there.
    void disconnect(const sx_endpoint& src, const sx_endpoint& dst);
    // Empties the block list and the edge list.
    void clear();

    const sx_edge_vector_t& edges() const { return d_edges; }

    // Whether `block` is in the block list of the last validation.
    bool has_block_p(sx_basic_block_sptr block) const;
    // True when no edge ends at `block`.
    bool source_p(sx_basic_block_sptr block) const;
    // The edge feeding input `port` of `block`, or the empty edge.
    sx_edge calc_upstream_edge(sx_basic_block_sptr block, int port) const;
    // Every edge that ends at `block`, in connection order.
    sx_edge_vector_t calc_upstream_edges(sx_basic_block_sptr block) const;
    sx_edge_vector_t calc_connections(sx_basic_block_sptr block, bool check_inputs) const;

    void check_valid_port(sx_io_signature_sptr signature, int port) const;
    void check_dst_not_used(const sx_endpoint& dst) const;
    void check_type_match(const sx_endpoint& src, const sx_endpoint& dst) const;

    // Sets the block list to the used blocks and checks each of them against
    // its signatures and its check_topology; std::runtime_error on the first fault.
    void validate();

    // The port numbers of `block` that edges use, ascending and each once:
    // its inputs when `check_inputs` is true, else its outputs.
    std::vector<int> calc_used_ports(sx_basic_block_sptr block, bool check_inputs) const;
    void check_contiguity(sx_basic_block_sptr block, const std::vector<int>& used_ports,
                          bool check_inputs) const;
    sx_basic_block_vector_t calc_used_blocks() const;
    // The blocks that output `port` of `block` feeds, each once, by id.
    sx_basic_block_vector_t calc_downstream_blocks(sx_basic_block_sptr block, int port) const;
    // The blocks that any output of `block` feeds, each once, by id.
    sx_basic_block_vector_t calc_downstream_blocks(sx_basic_block_sptr block) const;
    sx_basic_block_vector_t calc_adjacent_blocks(sx_basic_block_sptr block,
                                                 const sx_basic_block_vector_t& blocks) const;
    void reachable_dfs_visit(sx_basic_block_sptr block,
                             const sx_basic_block_vector_t& blocks) const;
    sx_basic_block_vector_t calc_reachable_blocks(sx_basic_block_sptr block,
                                                  const sx_basic_block_vector_t& blocks) const;
    sx_basic_block_vector_t sort_sources_first(const sx_basic_block_vector_t& blocks) const;
    void topological_dfs_visit(sx_basic_block_sptr block, sx_basic_block_vector_t& output) const;
    // `blocks` ordered so that every block comes before the blocks it feeds;
    // "flow graph has loops!" on a cycle.
    sx_basic_block_vector_t topological_sort(const sx_basic_block_vector_t& blocks) const;
    // One topologically sorted list per connected group, in ascending lowest id.
    sx_basic_block_vector_vector_t partition() const;

  protected:
    sx_basic_block_vector_t d_blocks;
    sx_edge_vector_t d_edges;
};

// Printed forms of the flow-graph layer: name(id), name(id):port, a->b.
std::ostream& operator<<(std::ostream& os, const sx_basic_block_sptr& block);
std::ostream& operator<<(std::ostream& os, const sx_endpoint& endpoint);
std::ostream& operator<<(std::ostream& os, const sx_edge& edge);
