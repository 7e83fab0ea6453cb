#pragma once
// Hierarchical block: a block made of other blocks wired inside it.

#include <sx_basic_block.h>

#include <memory>
#include <string>

class sx_hier_block2_detail;
class sx_flat_flowgraph;
typedef std::shared_ptr<sx_flat_flowgraph> sx_flat_flowgraph_sptr;

namespace sigmill {
namespace detail {
class sptr_magic;
}
} // namespace sigmill

// A hierarchical block called `name` whose external inputs and outputs are
// those that `input_signature` and `output_signature` allow.
sx_hier_block2_sptr sx_make_hier_block2(const std::string& name,
                                        sx_io_signature_sptr input_signature,
                                        sx_io_signature_sptr output_signature);

// A block whose inside is a graph of other blocks instead of a work
// function. Children are connected to each other and to the block's own
// external ports, named through self(): connect(self(), i, child, port)
// feeds external input i to a child, connect(child, port, self(), j) feeds
// external output j. Before a run the hierarchy is flattened into one graph
// of stream blocks. Values posted to it are dropped.
class sx_hier_block2 : public sx_basic_block {
public:
    ~sx_hier_block2() override;

    // The block's own shared pointer; std::bad_weak_ptr while no owner lives.
    sx_basic_block_sptr self();
    sx_hier_block2_sptr to_hier_block2();

    // Holds `block`, which must have no stream ports, inside this block;
    // std::invalid_argument for one held already or one with ports.
    void connect(sx_basic_block_sptr block);
    // Feeds output `src_port` of `src` into input `dst_port` of `dst`; self()
    // as `src` or `dst` names this block's own external ports. Bad ports,
    // an input fed twice or src equal to dst: std::invalid_argument.
    void connect(sx_basic_block_sptr src, int src_port, sx_basic_block_sptr dst, int dst_port);
    // Lets go of `block`: a block without ports held by connect(block), else
    // every connection from or to it; std::invalid_argument when it has
    // none.
    void disconnect(sx_basic_block_sptr block);
    // Removes the connection from output `src_port` of `src` to input
    // `dst_port` of `dst` (self() for this block's own ports);
    // std::invalid_argument when there is no such connection.
    void disconnect(sx_basic_block_sptr src, int src_port, sx_basic_block_sptr dst, int dst_port);
    void disconnect_all();

    // Reach the outermost enclosing block (the top block of a running graph).
    virtual void lock();
    virtual void unlock();

    // A new flat graph of the stream blocks that the hierarchy defines.
    sx_flat_flowgraph_sptr flatten() const;

    sx_hier_block2_detail* detail() const { return d_detail; }

protected:
    sx_hier_block2(const std::string& name, sx_io_signature_sptr input_signature,
                   sx_io_signature_sptr output_signature);

private:
    friend class sigmill::detail::sptr_magic;
    friend sx_hier_block2_sptr sx_make_hier_block2(const std::string&, sx_io_signature_sptr,
                                                   sx_io_signature_sptr);

    sx_hier_block2_detail* d_detail;
    // True from the stash of the first owner until its fetch.
    bool d_stashed;
};
