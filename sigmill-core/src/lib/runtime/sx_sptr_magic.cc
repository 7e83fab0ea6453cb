/*
 * Hands a hierarchical block's first shared pointer from constructor to factory through a
 * mutex-guarded map keyed by address. Creation stores the owner; fetch or cancel removes it, so a
 * second fetch throws. The deleter's armed flag decides whether losing the last owner frees the
 * block.
 */
#include "sx_sptr_magic.h"

#include <sx_hier_block2.h>

#include <boost/thread/mutex.hpp>

#include <map>
#include <stdexcept>

namespace sigmill {

namespace detail {

// Deletes a stashed hierarchical block unless its entry was cancelled
// because its construction failed (the new-expression frees it then).
struct sptr_magic::stash_deleter {
    bool armed = true;
    void operator()(sx_basic_block* p) const
    {
        if (!armed)
            return;
        sx_hier_block2* hb = static_cast<sx_hier_block2*>(p);
        // Cleared before the delete, so that the destructor does not try to cancel an entry.
        hb->d_stashed = false;
        delete hb;
    }
};

} // namespace detail

static boost::mutex s_mutex;
static std::map<sx_basic_block*, sx_basic_block_sptr> s_map;

namespace detail {

void sptr_magic::create_and_stash_initial_sptr(sx_hier_block2* p)
{
    sx_basic_block_sptr sptr(static_cast<sx_basic_block*>(p), stash_deleter());
    p->d_stashed = true;
    boost::mutex::scoped_lock guard(s_mutex);
    s_map.insert(std::make_pair(static_cast<sx_basic_block*>(p), sptr));
}

sx_basic_block_sptr sptr_magic::fetch_initial_sptr(sx_basic_block* p)
{
    if (!p)
        return sx_basic_block_sptr();

    sx_hier_block2* hb = dynamic_cast<sx_hier_block2*>(p);
    if (!hb)
        return sx_basic_block_sptr(p);

    sx_basic_block_sptr result;
    {
        boost::mutex::scoped_lock guard(s_mutex);
        auto pos = s_map.find(p);
        if (pos == s_map.end())
            throw std::invalid_argument("sx_sptr_magic: invalid pointer!");
        // Copied before the erase, which could otherwise drop the last owner and delete the block.
        result = pos->second;
        s_map.erase(pos);
    }
    hb->d_stashed = false;
    return result;
}

void sptr_magic::cancel_initial_sptr(sx_hier_block2* p)
{
    // Declared outside the locked scope, so its deleter runs after the mutex is released.
    sx_basic_block_sptr entry;
    {
        boost::mutex::scoped_lock guard(s_mutex);
        auto pos = s_map.find(static_cast<sx_basic_block*>(p));
        if (pos == s_map.end())
            return;
        entry = pos->second;
        s_map.erase(pos);
    }
    // Copies share one deleter, so disarming it here holds for every owner.
    if (stash_deleter* d = std::get_deleter<stash_deleter>(entry))
        d->armed = false;
    // Dropping the last owner now runs the disarmed deleter.
}

} // namespace detail
} // namespace sigmill
