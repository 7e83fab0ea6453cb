/*
 * Checks how fetch_initial_sptr hands out the first owning pointer of a new block. A hierarchical
 * block's pointer can be fetched once, which its factory already does, so a later fetch of the raw
 * pointer must throw. Use counts and the live block count show that no second owner appears and
 * nothing stays behind.
 */
#include <sx_hier_block2.h>
#include <sx_nop.h>
#include <sx_sptr_magic.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A hierarchical block whose constructor builds two more through their factories.
class nesting_hier : public sx_hier_block2 {
public:
    static sx_hier_block2_sptr make()
    {
        return std::dynamic_pointer_cast<sx_hier_block2>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new nesting_hier()));
    }
    sx_hier_block2_sptr a, b;

private:
    nesting_hier()
        : sx_hier_block2("nesting", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0))
    {
        // These factories run while the enclosing object is still under construction and make()
        // has not yet fetched its pointer, so their fetches nest inside its own.
        a = sx_make_hier_block2("a", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0));
        b = sx_make_hier_block2("b", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0));
        connect(a);
        connect(b);
    }
};

} // namespace

TEST(SptrMagic, SecondFetchOfAHierarchicalBlockIsRefused)
{
    sx_hier_block2_sptr h = sx_make_hier_block2("h", sx_make_io_signature(0, 0, 0),
                                                sx_make_io_signature(0, 0, 0));
    try {
        sigmill::detail::sptr_magic::fetch_initial_sptr(h.get());
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_sptr_magic: invalid pointer!", e.what());
    }
    EXPECT_EQ(1, h.use_count());
}

TEST(SptrMagic, NullFetchesNull)
{
    EXPECT_FALSE(sigmill::detail::sptr_magic::fetch_initial_sptr(nullptr));
}

TEST(SptrMagic, OtherBlocksGetANewOwnerThatSharedFromThisShares)
{
    sx_nop_sptr n = sx_make_nop(4);
    EXPECT_EQ(1, n.use_count());
    sx_basic_block_sptr again = n->to_basic_block();
    // Two owners on one count: the new pointer shares ownership instead of starting a separate
    // count that would delete the block twice.
    EXPECT_EQ(2, n.use_count());
    EXPECT_EQ(n.get(), again.get());
}

TEST(SptrMagic, NestedFactoriesInsideAConstructorLeaveNoEntries)
{
    int before = sx_basic_block_ncurrently_allocated();
    {
        sx_hier_block2_sptr h = nesting_hier::make();
        EXPECT_EQ(1, h.use_count());
        auto* n = dynamic_cast<nesting_hier*>(h.get());
        ASSERT_NE(nullptr, n);
        EXPECT_THROW(sigmill::detail::sptr_magic::fetch_initial_sptr(n->a.get()), std::invalid_argument);
        EXPECT_THROW(sigmill::detail::sptr_magic::fetch_initial_sptr(n->b.get()), std::invalid_argument);
    }
    // Leaving the scope drops h and with it a and b; an owner left over anywhere would keep this
    // count above its old value.
    EXPECT_EQ(before, sx_basic_block_ncurrently_allocated());
}
