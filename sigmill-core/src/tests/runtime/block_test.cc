/*
 * Checks the settings, the default forecast and the error behaviour of a block that has no runtime
 * detail attached, using a small subclass whose work method does nothing. The fixture compares the
 * number of live blocks before and after each test, so a leaked block fails the test that leaked
 * it. Two tests walk a table of lambdas, with a fresh block for each case, and compare the
 * exception text exactly.
 */
#include <sx_block.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// general_work returns 0 and touches none of its arguments, so nothing seen in these tests comes
// from work done here.
class test_block : public sx_block {
  public:
    explicit test_block(const std::string& name = "test_block")
        : sx_block(name, sx_make_io_signature(1, 1, 4), sx_make_io_signature(1, 1, 4))
    {
    }
    int general_work(int, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return 0;
    }
};

class Block : public ::testing::Test {
  protected:
    // Taken before the test body runs, so blocks that already exist elsewhere in the process do
    // not upset the comparison.
    void SetUp() override { live_at_start = sx_basic_block_ncurrently_allocated(); }
    // The test body's locals are destroyed before this runs, so blocks on its stack are already
    // out of the count.
    void TearDown() override { EXPECT_EQ(live_at_start, sx_basic_block_ncurrently_allocated()); }

    int live_at_start = 0;
};

TEST_F(Block, NewBlockHasDefaultSettings)
{
    test_block b;
    EXPECT_EQ(1, b.output_multiple());
    // The multiple already reads 1, yet this flag is false: it records an explicit
    // set_output_multiple() call, not whether a value exists.
    EXPECT_FALSE(b.output_multiple_set());
    EXPECT_EQ(0, b.unaligned());
    EXPECT_FALSE(b.is_unaligned());
    EXPECT_EQ(1.0, b.relative_rate());
    EXPECT_FALSE(b.detail());
    EXPECT_EQ(1u, b.history());
    EXPECT_FALSE(b.fixed_rate());
    EXPECT_EQ(sx_block::TAG_PROPAGATE_ALL_TO_ALL, b.tag_propagation_policy());
    EXPECT_EQ(sx_basic_block::COLOR_WHITE, b.color());
}

// One row of the refusal table: a label for the trace, the call to try, and the exact what() text
// it must raise.
struct refused_setting {
    const char* what;
    std::function<void(sx_block&)> call;
    const char* text;
};

TEST_F(Block, SettersRefuseBadValuesAndChangeNothing)
{
    const refused_setting cases[] = {
        {"output multiple 0", [](sx_block& b) { b.set_output_multiple(0); },
         "sx_block::set_output_multiple"},
        {"output multiple -3", [](sx_block& b) { b.set_output_multiple(-3); },
         "sx_block::set_output_multiple"},
        {"alignment 0", [](sx_block& b) { b.set_alignment(0); },
         "sx_block::set_alignment_multiple"},
        {"unaligned above multiple", [](sx_block& b) { b.set_unaligned(5); },
         "sx_block::set_unaligned"},
        {"unaligned -1", [](sx_block& b) { b.set_unaligned(-1); }, "sx_block::set_unaligned"},
        {"relative rate -0.5", [](sx_block& b) { b.set_relative_rate(-0.5); },
         "sx_block::set_relative_rate"},
        {"relative rate NaN", [](sx_block& b) { b.set_relative_rate(std::nan("")); },
         "sx_block::set_relative_rate"},
        {"relative rate +inf",
         [](sx_block& b) { b.set_relative_rate(std::numeric_limits<double>::infinity()); },
         "sx_block::set_relative_rate"},
        {"relative rate -inf",
         [](sx_block& b) { b.set_relative_rate(-std::numeric_limits<double>::infinity()); },
         "sx_block::set_relative_rate"},
    };
    for (const refused_setting& c : cases) {
        SCOPED_TRACE(c.what);
        test_block b;
        // An alignment of 4 differs from the default 1, so a refused call that still writes or
        // resets the value is noticed. It also makes 5 too large for set_unaligned(), and it
        // leaves the set flag false for the check below.
        b.set_alignment(4);
        try {
            c.call(b);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(c.text, e.what());
        }
        EXPECT_EQ(4, b.output_multiple());
        EXPECT_FALSE(b.output_multiple_set());
        EXPECT_EQ(0, b.unaligned());
        EXPECT_EQ(1.0, b.relative_rate());
    }
}

// Both setters write the value that output_multiple() returns, but only set_output_multiple()
// raises the set flag.
TEST_F(Block, OutputMultipleAndAlignmentShareOneField)
{
    test_block b;
    b.set_alignment(4);
    EXPECT_EQ(4, b.output_multiple());
    EXPECT_FALSE(b.output_multiple_set());

    b.set_output_multiple(8);
    EXPECT_EQ(8, b.output_multiple());
    EXPECT_TRUE(b.output_multiple_set());
    // After an output multiple, an alignment simply replaces the value.
    b.set_alignment(2);
    EXPECT_EQ(2, b.output_multiple());
    // The flag stays up once raised; a later set_alignment() does not clear it.
    EXPECT_TRUE(b.output_multiple_set());
}

TEST_F(Block, UnalignedCountMayReachTheOutputMultiple)
{
    test_block b;
    b.set_output_multiple(4);
    // The limit is inclusive: 4 is accepted with a multiple of 4, while the refusal table shows 5
    // rejected.
    b.set_unaligned(4);
    EXPECT_EQ(4, b.unaligned());
    b.set_unaligned(0);
    EXPECT_EQ(0, b.unaligned());
    // The flag is separate from the count: it becomes true while the count is 0.
    b.set_is_unaligned(true);
    EXPECT_TRUE(b.is_unaligned());
}

TEST_F(Block, RateHistoryAndPolicyAreStored)
{
    test_block b;
    // Zero is the lowest rate accepted; negative rates are refused.
    b.set_relative_rate(0.0);
    EXPECT_EQ(0.0, b.relative_rate());
    b.set_relative_rate(2.5);
    EXPECT_EQ(2.5, b.relative_rate());
    // The largest finite double still passes, so only infinity is cut off at the upper end.
    b.set_relative_rate(std::numeric_limits<double>::max());
    EXPECT_EQ(std::numeric_limits<double>::max(), b.relative_rate());
    b.set_history(7);
    EXPECT_EQ(7u, b.history());
    b.set_tag_propagation_policy(sx_block::TAG_PROPAGATE_ONE_TO_ONE);
    EXPECT_EQ(sx_block::TAG_PROPAGATE_ONE_TO_ONE, b.tag_propagation_policy());
    b.set_tag_propagation_policy(sx_block::TAG_PROPAGATE_NONE);
    EXPECT_EQ(sx_block::TAG_PROPAGATE_NONE, b.tag_propagation_policy());
}

TEST_F(Block, DefaultForecastAsksForOutputPlusHistoryMinusOne)
{
    test_block b;
    b.set_history(3);
    // Two inputs start at -7 to show that forecast() overwrites each entry: 10 + 3 - 1 = 12.
    std::vector<int> v(2, -7);
    b.forecast(10, v);
    EXPECT_EQ((std::vector<int>{12, 12}), v);
    // With no inputs there is nothing to fill in, and the vector must not grow.
    std::vector<int> none;
    b.forecast(10, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(Block, BaseFixedRateConversionsAreUnimplemented)
{
    test_block b;
    try {
        b.fixed_rate_noutput_to_ninput(1);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Unimplemented", e.what());
    }
    EXPECT_THROW(b.fixed_rate_ninput_to_noutput(1), std::runtime_error);
    EXPECT_TRUE(b.start());
    EXPECT_TRUE(b.stop());
}

TEST_F(Block, ItemCountsAreZeroWithoutDetail)
{
    test_block b;
    EXPECT_EQ(0u, b.nitems_read(0));
    EXPECT_EQ(0u, b.nitems_written(0));
    // Index 5 also gives 0 rather than an error while there is no detail.
    EXPECT_EQ(0u, b.nitems_read(5));
}

// Has no separate label: the expected text doubles as the trace, so rows with the same text look
// alike in a failure message.
struct detail_operation {
    std::function<void(sx_block&)> call;
    const char* text;
};

TEST_F(Block, WorkOperationsWithoutDetailRaiseNamingTheOperation)
{
    std::vector<sx_tag_t> tags;
    sx_tag_t tag;
    tag.key = pmt::pmt_intern("k");
    // Consuming 0 items must fail as well, so the missing detail is noticed even when there is
    // nothing to move. Both get_tags_in_range() overloads raise the same text. The tag rows
    // capture by reference, so tags and tag must outlive the loop.
    const detail_operation cases[] = {
        {[](sx_block& b) { b.consume(0, 1); }, "sx_block::consume"},
        {[](sx_block& b) { b.consume(0, 0); }, "sx_block::consume"},
        {[](sx_block& b) { b.consume_each(3); }, "sx_block::consume_each"},
        {[](sx_block& b) { b.produce(0, 2); }, "sx_block::produce"},
        {[&](sx_block& b) { b.add_item_tag(0, tag); }, "sx_block::add_item_tag"},
        {[&](sx_block& b) { b.get_tags_in_range(tags, 0, 0, 10); }, "sx_block::get_tags_in_range"},
        {[&](sx_block& b) { b.get_tags_in_range(tags, 0, 0, 10, tag.key); },
         "sx_block::get_tags_in_range"},
    };
    for (const detail_operation& c : cases) {
        SCOPED_TRACE(c.text);
        test_block b;
        try {
            c.call(b);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(c.text, e.what());
        }
    }
}

TEST_F(Block, PrintsAsNameAndUniqueId)
{
    test_block b("null_source");
    std::ostringstream os;
    // Streams the pointer, not the object. The expected text takes the id from the block itself,
    // so no fixed number is assumed.
    os << &b;
    EXPECT_EQ("<sx_block null_source (" + std::to_string(b.unique_id()) + ")>", os.str());
}

} // namespace
