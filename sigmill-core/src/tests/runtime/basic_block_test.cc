/*
 * Checks how blocks are numbered, counted, owned and posted to, using a bare sx_basic_block, a
 * hierarchical block and a stream block that does no work. Ids and the live count are shared by
 * the whole process, so tests compare with a value taken earlier instead of a fixed number. The
 * fixture reads the live count before and after a test, which turns a leaked block into a failure
 * even when the test's own checks pass. What a post does depends on the kind of block it reaches.
 */
#include <sx_basic_block.h>
#include <sx_block.h>
#include <sx_hier_block2.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A stream block that does nothing; enough to be posted to.
class idle_block : public sx_block {
  public:
    idle_block() : sx_block("idle", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0)) {}
    int general_work(int, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return 0;
    }
};

class BasicBlock : public ::testing::Test {
  protected:
    void SetUp() override { live_at_start = sx_basic_block_ncurrently_allocated(); }
    void TearDown() override { EXPECT_EQ(live_at_start, sx_basic_block_ncurrently_allocated()); }

    int live_at_start = 0;
};

TEST_F(BasicBlock, KeepsNameAndSignatureObjects)
{
    sx_io_signature_sptr in = sx_make_io_signature(1, 2, 4);
    sx_io_signature_sptr out = sx_make_io_signature(0, -1, 8);
    auto b = std::make_shared<sx_basic_block>("some name", in, out);
    EXPECT_EQ("some name", b->name());
    // Compares pointers, so an equal copy of the signature would fail.
    EXPECT_EQ(in, b->input_signature());
    EXPECT_EQ(out, b->output_signature());
    EXPECT_EQ(sx_basic_block::COLOR_WHITE, b->color());
    b->set_color(sx_basic_block::COLOR_GREY);
    EXPECT_EQ(sx_basic_block::COLOR_GREY, b->color());
}

TEST_F(BasicBlock, IdsFollowConstructionOrderAndAreNeverReused)
{
    sx_io_signature_sptr none = sx_make_io_signature(0, 0, 0);
    auto a = std::make_shared<sx_basic_block>("a", none, none);
    auto c = sx_make_hier_block2("c", none, none);
    EXPECT_EQ(a->unique_id() + 1, c->unique_id());
    // Kept in a local because c is empty after the reset. If a got 7 and c got 8, d must get 9:
    // the destroyed block's id is not handed out again, and the three kinds of block draw from one
    // sequence.
    long last = c->unique_id();
    c.reset();
    auto d = std::make_shared<idle_block>();
    EXPECT_EQ(last + 1, d->unique_id());
}

TEST_F(BasicBlock, LiveCountFollowsConstructionAndDestruction)
{
    sx_io_signature_sptr none = sx_make_io_signature(0, 0, 0);
    auto a = std::make_shared<sx_basic_block>("a", none, none);
    EXPECT_EQ(live_at_start + 1, sx_basic_block_ncurrently_allocated());
    auto b = std::make_shared<idle_block>();
    EXPECT_EQ(live_at_start + 2, sx_basic_block_ncurrently_allocated());
    a.reset();
    EXPECT_EQ(live_at_start + 1, sx_basic_block_ncurrently_allocated());
}

TEST_F(BasicBlock, IdsStayDistinctWhenBlocksAreMadeOnSeveralThreads)
{
    const int nthreads = 4, nblocks = 500;
    // Sized before the threads start and not resized after, so a thread can append to its own
    // inner vector without a lock.
    std::vector<std::vector<long>> ids(nthreads);
    std::vector<std::thread> threads;
    sx_io_signature_sptr none = sx_make_io_signature(0, 0, 0);
    for (int t = 0; t < nthreads; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < nblocks; i++)
                ids[t].push_back(std::make_shared<sx_basic_block>("b", none, none)->unique_id());
        });
    for (std::thread& t : threads)
        t.join();
    std::set<long> distinct;
    for (const std::vector<long>& v : ids)
        distinct.insert(v.begin(), v.end());
    // The set drops duplicates, so 4 * 500 = 2000 entries remain just when no two blocks got the
    // same id.
    EXPECT_EQ(size_t(nthreads * nblocks), distinct.size());
}

TEST_F(BasicBlock, DefaultTopologyCheckAcceptsEveryCount)
{
    sx_basic_block b("b", sx_make_io_signature(1, 1, 4), sx_make_io_signature(1, 1, 4));
    // The signatures ask for one stream each way, yet 0, 5 and 100 pass: the base check does not
    // consult them.
    const int counts[][2] = {{0, 0}, {1, 5}, {7, 0}, {0, 3}, {100, 100}};
    for (const auto& c : counts)
        EXPECT_TRUE(b.check_topology(c[0], c[1])) << c[0] << "," << c[1];
}

TEST_F(BasicBlock, SelfPointerSharesOwnershipAndNeedsAnOwner)
{
    sx_io_signature_sptr none = sx_make_io_signature(0, 0, 0);
    auto owned = std::make_shared<sx_basic_block>("owned", none, none);
    sx_basic_block_sptr self = owned->to_basic_block();
    EXPECT_EQ(owned.get(), self.get());
    // owned and self share one use count; a pointer made with a count of its own would leave this
    // at 1.
    EXPECT_EQ(2, owned.use_count());

    // A stack object has no shared_ptr whose ownership could be shared, so asking for one throws.
    sx_basic_block unowned("unowned", none, none);
    EXPECT_THROW(unowned.to_basic_block(), std::bad_weak_ptr);
}

void count_into(int* counter, pmt::pmt_handle)
{
    ++*counter;
}

TEST_F(BasicBlock, MessageHandlerTakesAnyCallable)
{
    sx_io_signature_sptr none = sx_make_io_signature(0, 0, 0);
    sx_basic_block b("b", none, none);
    EXPECT_FALSE(b.msg_handler());

    int calls = 0;
    // Adds 10 where count_into adds 1, so the final 11 shows that the second handler ran alone;
    // both together would give 21.
    b.set_msg_handler([&calls](pmt::pmt_handle) { calls += 10; });
    b.msg_handler()(pmt::PMT_T);
    EXPECT_EQ(10, calls);

    // A later handler replaces the earlier one.
    b.set_msg_handler(std::bind(&count_into, &calls, std::placeholders::_1));
    b.msg_handler()(pmt::PMT_T);
    EXPECT_EQ(11, calls);
}

TEST_F(BasicBlock, PostDropsValuesForHierarchicalBlocksAndRefusesOtherKinds)
{
    sx_io_signature_sptr none = sx_make_io_signature(0, 0, 0);
    auto hier = sx_make_hier_block2("hier", none, none);
    EXPECT_NO_THROW(hier->post(pmt::pmt_intern("dropped")));

    // A bare block is neither hierarchical nor a stream block, so post has nowhere to send the
    // value and throws.
    auto plain = std::make_shared<sx_basic_block>("plain", none, none);
    try {
        plain->post(pmt::PMT_T);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("unknown derived class", e.what());
    }
}

TEST_F(BasicBlock, PostToStreamBlockWithoutDetailDropsTheValue)
{
    auto b = std::make_shared<idle_block>();
    pmt::pmt_handle value = pmt::pmt_intern("x");
    EXPECT_NO_THROW(b->post(value));
    EXPECT_FALSE(b->detail());
}

} // namespace
