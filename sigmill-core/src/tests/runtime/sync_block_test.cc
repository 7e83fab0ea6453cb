/*
 * Pins the arithmetic of the 1:1, decimating and interpolating block kinds without a scheduler.
 * One template stands in for a block of each kind, and its work hands back a preset number, so
 * what is measured is the base classes' own handling of rate, history, forecast and consumption.
 * Tables give the expected conversions, and each row builds its own block because history and read
 * counts stay with a block. The last test derives from the 1:1 kind through a virtual base.
 */
#include "wired_blocks.h"

#include <sx_sync_block.h>
#include <sx_sync_decimator.h>
#include <sx_sync_interpolator.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Synchronous blocks whose work returns a preset result and writes nothing.
template <typename Base> class preset_block : public Base {
  public:
    // The pack is empty for the 1:1 base and holds one factor for the other two, so one
    // constructor fits three base constructors.
    template <typename... Factor>
    explicit preset_block(Factor... factor)
        : Base("preset", sx_make_io_signature(1, -1, 4), sx_make_io_signature(1, -1, 4), factor...)
    {
    }
    // Reads neither vector, which is why the consumption test can pass null input pointers and no
    // outputs.
    int work(int, std::vector<const void*>&, std::vector<void*>&) override { return result; }
    int result = 0;
};

typedef preset_block<sx_sync_block> sync_1to1;
typedef preset_block<sx_sync_decimator> decimator;
typedef preset_block<sx_sync_interpolator> interpolator;

TEST(SyncBlock, KindsAreFixedRateWithTheirRateAndMultiple)
{
    sync_1to1 s;
    EXPECT_TRUE(s.fixed_rate());
    EXPECT_EQ(1.0, s.relative_rate());
    EXPECT_EQ(1, s.output_multiple());
    EXPECT_FALSE(s.output_multiple_set());
    EXPECT_EQ(1u, s.history());

    decimator d(4u);
    EXPECT_TRUE(d.fixed_rate());
    EXPECT_EQ(4u, d.decimation());
    EXPECT_EQ(0.25, d.relative_rate());
    EXPECT_FALSE(d.output_multiple_set());

    // Unlike the decimator, the interpolator sets an output multiple, equal to its factor, so that
    // a request for output matches a whole number of input items.
    interpolator i(3u);
    EXPECT_TRUE(i.fixed_rate());
    EXPECT_EQ(3u, i.interpolation());
    EXPECT_EQ(3.0, i.relative_rate());
    EXPECT_EQ(3, i.output_multiple());
    EXPECT_TRUE(i.output_multiple_set());
}

// One block with its history and the expected conversions. The same n is taken as an output count
// in one direction and as an input count in the other.
struct conversion_case {
    const char* what;
    std::shared_ptr<sx_block> block;
    unsigned history;
    int n;
    // Input for n outputs at the block's ratio, plus history - 1 items of look-back. D4 with
    // history 8: 10 * 4 + 7 = 47. I3 with history 2: 9 / 3 + 1 = 4.
    int noutput_to_ninput; // fixed_rate_noutput_to_ninput(n), also the forecast
    // Output from n inputs once history - 1 of them are set aside, rounded down and never below 0.
    // D4 with history 8: (47 - 7) / 4 = 10, while 3 inputs don't even cover the 7 and give 0.
    int ninput_to_noutput; // fixed_rate_ninput_to_noutput(n)
};

TEST(SyncBlock, FixedRateConversionsAndForecastFollowTheRatio)
{
    const conversion_case cases[] = {
        {"1:1 h1", std::make_shared<sync_1to1>(), 1, 100, 100, 100},
        {"1:1 h5", std::make_shared<sync_1to1>(), 5, 100, 104, 96},
        {"1:1 h5 n10", std::make_shared<sync_1to1>(), 5, 10, 14, 6},
        {"1:1 h5 n3", std::make_shared<sync_1to1>(), 5, 3, 7, 0},
        {"1:1 h5 n0", std::make_shared<sync_1to1>(), 5, 0, 4, 0},
        {"D4 h1 n10", std::make_shared<decimator>(4u), 1, 10, 40, 2},
        {"D4 h1 n41", std::make_shared<decimator>(4u), 1, 41, 164, 10},
        {"D4 h8 n10", std::make_shared<decimator>(4u), 8, 10, 47, 0},
        {"D4 h8 n47", std::make_shared<decimator>(4u), 8, 47, 195, 10},
        {"D4 h8 n3", std::make_shared<decimator>(4u), 8, 3, 19, 0},
        {"I3 h1 n10", std::make_shared<interpolator>(3u), 1, 10, 3, 30},
        {"I3 h1 n3", std::make_shared<interpolator>(3u), 1, 3, 1, 9},
        {"I3 h2 n9", std::make_shared<interpolator>(3u), 2, 9, 4, 24},
        {"I3 h2 n0", std::make_shared<interpolator>(3u), 2, 0, 1, 0},
    };
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.what);
        // History has to be in place before the conversions, since both count it.
        c.block->set_history(c.history);
        EXPECT_EQ(c.noutput_to_ninput, c.block->fixed_rate_noutput_to_ninput(c.n));
        EXPECT_EQ(c.ninput_to_noutput, c.block->fixed_rate_ninput_to_noutput(c.n));
        // Starting from -1 shows up an input that forecast leaves unwritten.
        std::vector<int> v(3, -1);
        c.block->forecast(c.n, v);
        EXPECT_EQ(std::vector<int>(3, c.noutput_to_ninput), v);
        // With no inputs there is nothing to fill, and forecast must not grow the vector.
        std::vector<int> none;
        c.block->forecast(c.n, none);
        EXPECT_TRUE(none.empty());
    }
}

// A decimator whose conversion is overridden forecasts with the override.
class odd_decimator : public decimator {
  public:
    odd_decimator() : decimator(2u) {}
    // The offset of 1000 can't be mistaken for the inherited result, which would be 5 * 2 = 10 for
    // the forecast below.
    int fixed_rate_noutput_to_ninput(int noutput) override { return noutput + 1000; }
};

TEST(SyncBlock, ForecastGoesThroughTheVirtualConversion)
{
    odd_decimator d;
    std::vector<int> v(1);
    d.forecast(5, v);
    EXPECT_EQ(1005, v[0]);
}

TEST(SyncBlock, FactorSettersUpdateRateAndMultiple)
{
    decimator d(4u);
    d.set_decimation(8);
    EXPECT_EQ(8u, d.decimation());
    EXPECT_EQ(0.125, d.relative_rate());

    interpolator i(3u);
    i.set_interpolation(5);
    EXPECT_EQ(5u, i.interpolation());
    EXPECT_EQ(5.0, i.relative_rate());
    EXPECT_EQ(5, i.output_multiple());
}

TEST(SyncBlock, ZeroFactorsAreRefused)
{
    // ADD_FAILURE is reached only when the constructor doesn't throw. The message shows that the
    // constructor's refusal comes from the setter.
    try {
        decimator d(0u);
        ADD_FAILURE() << "decimation 0 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_sync_decimator::set_decimation", e.what());
    }
    try {
        // Here the refusal comes from the output multiple, which the factor also becomes.
        interpolator i(0u);
        ADD_FAILURE() << "interpolation 0 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_block::set_output_multiple", e.what());
    }

    // A refused factor leaves the block as it was.
    decimator d(4u);
    EXPECT_THROW(d.set_decimation(0), std::invalid_argument);
    EXPECT_EQ(4u, d.decimation());
    EXPECT_EQ(0.25, d.relative_rate());
    // The conversion must still divide by 4 after the refused 0: 40 / 4 = 10.
    EXPECT_EQ(10, d.fixed_rate_ninput_to_noutput(40));

    interpolator i(3u);
    // 0x80000000 is 2^31, one more than a 32-bit int can hold, and the output multiple is an int.
    const unsigned refused[] = {0u, 0x80000000u};
    for (unsigned f : refused) {
        try {
            i.set_interpolation(f);
            ADD_FAILURE() << "interpolation " << f << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_block::set_output_multiple", e.what());
        }
        // Factor, rate and multiple have to stay in step, so a refusal may not change one of them
        // and leave the others.
        EXPECT_EQ(3u, i.interpolation());
        EXPECT_EQ(3.0, i.relative_rate());
        EXPECT_EQ(3, i.output_multiple());
    }
}

// A preset work result and the input count that general_work should consume for it. 7 outputs take
// 7 * 4 = 28 inputs at D4 and 7 / 3 = 2 at I3; the two special results consume nothing.
struct consume_case {
    const char* what;
    std::shared_ptr<sx_sync_block> block;
    int result;        // what work returns
    uint64_t consumed; // items consumed on every input
};

TEST(SyncBlock, GeneralWorkConsumesTheMatchingInput)
{
    // The result must be set before the cast, because the 1:1 base type held in the table has no
    // such member.
    auto make = [](auto block, int result) {
        block->result = result;
        return std::static_pointer_cast<sx_sync_block>(block);
    };
    const consume_case cases[] = {
        {"1:1 returns 7", make(std::make_shared<sync_1to1>(), 7), 7, 7},
        {"D4 returns 7", make(std::make_shared<decimator>(4u), 7), 7, 28},
        {"I3 returns 7", make(std::make_shared<interpolator>(3u), 7), 7, 2},
        {"D4 returns 0", make(std::make_shared<decimator>(4u), 0), 0, 0},
        {"D4 finished", make(std::make_shared<decimator>(4u), SX_WORK_FINISHED), SX_WORK_FINISHED,
         0},
        {"I3 self-produced", make(std::make_shared<interpolator>(3u), SX_WORK_SELF_PRODUCED),
         SX_WORK_SELF_PRODUCED, 0},
    };
    for (const consume_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto src = sxtest::make_stub("src", 0, 2);
        // Two inputs are attached so that the test can see the same count consumed on both.
        c.block->set_detail(sx_make_block_detail(2, 0));
        for (unsigned i = 0; i < 2; i++)
            sxtest::attach_input(sxtest::attach_output(src, i), c.block, i);
        // 100 items on each input cover the largest consumption in the table, 28.
        src->detail()->produce_each(100);

        std::vector<int> ninput_items(2, 100);
        std::vector<const void*> in(2, nullptr);
        std::vector<void*> out;
        EXPECT_EQ(c.result, c.block->general_work(20, ninput_items, in, out));
        EXPECT_EQ(c.consumed, c.block->nitems_read(0));
        EXPECT_EQ(c.consumed, c.block->nitems_read(1));
        // The table keeps its blocks until the test ends, so the wiring to this row's source is
        // dropped here.
        c.block->set_detail(nullptr);
    }
}

// Interfaces may inherit the 1:1 kind virtually; the most derived class then
// constructs it.
class sink_interface : public virtual sx_sync_block {
  protected:
    // C++ ignores this base initializer whenever a further derived class is built, so the name and
    // the empty signatures given here don't reach concrete_sink.
    sink_interface()
        : sx_sync_block("unused", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0))
    {
    }
};

class concrete_sink : public sink_interface {
  public:
    // As the most derived class, this one constructs the virtual base itself, and its arguments
    // are the ones that count.
    concrete_sink()
        : sx_sync_block("concrete_sink", sx_make_io_signature(1, 1, 4),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int work(int noutput_items, std::vector<const void*>&, std::vector<void*>&) override
    {
        return noutput_items;
    }
};

TEST(SyncBlock, WorksAsAVirtualBase)
{
    auto sink = std::make_shared<concrete_sink>();
    EXPECT_EQ("concrete_sink", sink->name());
    EXPECT_EQ(1, sink->input_signature()->min_stream_count());
    EXPECT_TRUE(sink->fixed_rate());
    // The call through the plain block pointer must still reach the 1:1 forecast across the
    // virtual base: 9 outputs need 9 inputs with history 1.
    sx_block_sptr as_block = sink;
    std::vector<int> v(1);
    as_block->forecast(9, v);
    EXPECT_EQ(9, v[0]);
    EXPECT_EQ(sink.get(), as_block->to_basic_block().get());
}

} // namespace
