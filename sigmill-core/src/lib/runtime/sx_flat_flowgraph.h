#pragma once
// Flat flow graph: the run-time form of a graph of stream blocks.

#include <sx_flowgraph.h>

#include <memory>
#include <vector>

class sx_flat_flowgraph;
typedef std::shared_ptr<sx_flat_flowgraph> sx_flat_flowgraph_sptr;

sx_flat_flowgraph_sptr sx_make_flat_flowgraph();

typedef std::vector<sx_block_sptr> sx_block_vector_t;

// A flow graph of stream blocks only, made by flattening a hierarchy. Once
// validated it gives each block its detail, one buffer per connected output
// and one reader per connected input; the run-time state stays with the
// blocks, so a later graph finds the details an earlier one assigned.
class sx_flat_flowgraph : public sx_flowgraph {
public:
    sx_flat_flowgraph();
    ~sx_flat_flowgraph();

    // First wiring of a validated graph: new details, buffers and readers.
    void setup_connections();
    // Wiring on a restart from `old`, the graph that ran before: its blocks
    // keep their details, buffers and the unread items of connections that
    // stay; joining blocks get new ones, brought to the kernel library's
    // alignment. std::runtime_error, before anything changes, when a kept
    // buffer is too small for a block that now reads it.
    void merge_connections(sx_flat_flowgraph_sptr old);
    // Writes the wiring to standard output.
    void dump();

    // The `blocks` as stream blocks; an empty pointer where one is not.
    static sx_block_vector_t make_block_vector(const sx_basic_block_vector_t& blocks);

private:
    sx_block_detail_sptr allocate_block_detail(sx_basic_block_sptr block);
    sx_buffer_sptr allocate_buffer(sx_basic_block_sptr block, int port);
    void connect_block_inputs(sx_basic_block_sptr block);
    void setup_buffer_alignment(sx_block_sptr block);
    bool needs_new_detail(const sx_block_sptr& block) const;
    void check_kept_buffers(const sx_flat_flowgraph_sptr& old) const;
};
