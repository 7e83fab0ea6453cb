/*
 * Gives a hierarchical block its public face: wiring and locking calls go straight to a detail
 * object that the block creates and deletes, and flatten lets that object fill a fresh flat graph.
 * Construction goes through the pointer stash, so that a shared owner exists before the
 * constructor returns.
 */
#include "sx_hier_block2.h"

#include <sx_flat_flowgraph.h>
#include <sx_hier_block2_detail.h>
#include <sx_sptr_magic.h>

sx_hier_block2_sptr sx_make_hier_block2(const std::string& name,
                                        sx_io_signature_sptr input_signature,
                                        sx_io_signature_sptr output_signature)
{
    // The constructor has already stashed the first owner, and this takes it over. Wrapping the
    // raw pointer in a new shared_ptr would create a second, independent owner.
    return std::dynamic_pointer_cast<sx_hier_block2>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_hier_block2(name, std::move(input_signature), std::move(output_signature))));
}

sx_hier_block2::sx_hier_block2(const std::string& name, sx_io_signature_sptr input_signature,
                               sx_io_signature_sptr output_signature)
    : sx_basic_block(name, std::move(input_signature), std::move(output_signature)),
      d_detail(new sx_hier_block2_detail(this)), d_stashed(false)
{
    // Runs after the detail is built, so a signature that the detail rejects throws before
    // anything is stashed.
    sigmill::detail::sptr_magic::create_and_stash_initial_sptr(this);
}

sx_hier_block2::~sx_hier_block2()
{
    // Still stashed here only when a derived constructor raised.
    if (d_stashed)
        sigmill::detail::sptr_magic::cancel_initial_sptr(this);
    delete d_detail;
}

sx_basic_block_sptr sx_hier_block2::self() { return to_basic_block(); }

sx_hier_block2_sptr sx_hier_block2::to_hier_block2()
{
    return std::dynamic_pointer_cast<sx_hier_block2>(self());
}

void sx_hier_block2::connect(sx_basic_block_sptr block) { d_detail->connect(block); }

void sx_hier_block2::connect(sx_basic_block_sptr src, int src_port, sx_basic_block_sptr dst,
                             int dst_port)
{
    d_detail->connect(src, src_port, dst, dst_port);
}

void sx_hier_block2::disconnect(sx_basic_block_sptr block) { d_detail->disconnect(block); }

void sx_hier_block2::disconnect(sx_basic_block_sptr src, int src_port, sx_basic_block_sptr dst,
                                int dst_port)
{
    d_detail->disconnect(src, src_port, dst, dst_port);
}

void sx_hier_block2::disconnect_all() { d_detail->disconnect_all(); }

void sx_hier_block2::lock() { d_detail->lock(); }

void sx_hier_block2::unlock() { d_detail->unlock(); }

sx_flat_flowgraph_sptr sx_hier_block2::flatten() const
{
    sx_flat_flowgraph_sptr flat = sx_make_flat_flowgraph();
    // Throws when the hierarchy cannot be resolved; the partly filled graph is then dropped here.
    d_detail->flatten_aux(flat);
    return flat;
}
