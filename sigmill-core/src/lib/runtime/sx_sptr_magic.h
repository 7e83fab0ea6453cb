#pragma once
// The stash through which every block factory receives its block's first
// shared pointer.

#include <sx_runtime_types.h>

namespace sigmill {
namespace detail {

// A hierarchical block makes its own first owner at the end of its
// constructor (so that a derived constructor can already use self()) and
// parks it here, keyed by address; its factory takes that owner back. For
// any other block the fetch simply makes a new owner, so factories need not
// know which kind of block they make.
class sptr_magic {
public:
    static void create_and_stash_initial_sptr(sx_hier_block2* p);
    // The stashed owner of a hierarchical block, or a new owner of any other
    // block; null for null. std::invalid_argument "sx_sptr_magic: invalid
    // pointer!" for a hierarchical block with no entry.
    static sx_basic_block_sptr fetch_initial_sptr(sx_basic_block* p);
    // Called by a hierarchical block's destructor while it is still stashed
    // (a derived constructor raised): drops the entry without deleting the
    // block a second time.
    static void cancel_initial_sptr(sx_hier_block2* p);

private:
    struct stash_deleter;
};

} // namespace detail
} // namespace sigmill
