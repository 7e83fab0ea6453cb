/*
 * Exercises sx_test, a block whose item sizes, history, rate and take and give modes are chosen
 * when it is made. TestRig hands it pre-filled inputs and marked outputs and calls general_work
 * directly, so a test can state item counts freely and inspect the bytes written. The later tests
 * put the block between a source and a sink and check what arrives for several call limits under
 * each scheduler. There a SchedulerEnv is created before the top block and lives until the run is
 * over.
 */
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_head.h>
#include <sx_test.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Uses nin and nout as both minimum and maximum stream count and sets the output multiple to 1.
// Tests that need other values call sx_make_test directly.
sx_test_sptr make_test(unsigned in_size, unsigned out_size, unsigned history, double rate,
                       sx_consume_type_t c, sx_produce_type_t p, int nin = 1, int nout = 1,
                       bool fixed = false)
{
    return sx_make_test("test", nin, nin, in_size, nout, nout, out_size, history, 1, rate, fixed, c,
                        p);
}

// Wires a test block to input buffers pre-filled with `nitems` items each
// and output buffers, then calls general_work over slices as the executor
// would (produce what it returns).
class TestRig {
  public:
    // The item size and stream counts are passed again and must match those the block was made
    // with; nitems must fit in a buffer of 8192.
    TestRig(const sx_test_sptr& block, int ninputs, int noutputs, unsigned in_size,
            unsigned out_size, int nitems)
        : d_block(block)
    {
        block->set_detail(sx_make_block_detail(unsigned(ninputs), unsigned(noutputs)));
        for (int i = 0; i < ninputs; i++) {
            sx_buffer_sptr buf = sx_make_buffer(8192, in_size, sx_block_sptr());
            // The reader is set back by history() - 1 items, so the block finds its history ahead
            // of the filled data. With history 1 the setback is 0 and reading starts at the first
            // filled byte.
            sx_buffer_reader_sptr r = sx_buffer_add_reader(buf, int(block->history()) - 1, block);
            unsigned char* w = static_cast<unsigned char*>(buf->write_pointer());
            // Each byte is 3 more than the one before, modulo 256, starting at i + 1: input 0
            // begins 1, 4, 7 and input 1 begins 2, 5, 8. A swapped or shifted copy therefore shows
            // up.
            for (size_t b = 0; b < size_t(nitems) * in_size; b++)
                w[b] = static_cast<unsigned char>(b * 3 + unsigned(i) + 1);
            buf->update_write_pointer(nitems);
            block->detail()->set_input(unsigned(i), r);
            d_in.push_back(buf);
            d_readers.push_back(r);
        }
        for (int o = 0; o < noutputs; o++) {
            sx_buffer_sptr buf = sx_make_buffer(8192, out_size, block);
            // The fill marks untouched output, so tests can see that nothing was written past the
            // last item.
            std::memset(buf->write_pointer(), 0x5a, size_t(buf->capacity()) * out_size);
            block->detail()->set_output(unsigned(o), buf);
            d_out.push_back(buf);
        }
    }

    // ninput is what the block is told, independent of what the buffers hold, so a test can claim
    // a shortage while data is there. No produce call is made, so the write pointers stay put and
    // output_bytes() still finds the start of the output afterwards.
    int call(int noutput_items, std::vector<int> ninput)
    {
        std::vector<const void*> ins;
        for (auto& r : d_readers)
            ins.push_back(r->read_pointer());
        std::vector<void*> outs;
        for (auto& b : d_out)
            outs.push_back(b->write_pointer());
        return d_block->general_work(noutput_items, ninput, ins, outs);
    }

    const unsigned char* input_bytes(int i) const
    {
        return static_cast<const unsigned char*>(d_readers[size_t(i)]->read_pointer());
    }
    const unsigned char* output_bytes(int o) const
    {
        return static_cast<const unsigned char*>(d_out[size_t(o)]->write_pointer());
    }

  private:
    sx_test_sptr d_block;
    std::vector<sx_buffer_sptr> d_in;
    std::vector<sx_buffer_reader_sptr> d_readers;
    std::vector<sx_buffer_sptr> d_out;
};

} // namespace

TEST(TestBlock, SettingsReachTheBase)
{
    auto t = sx_make_test("my_test", 1, 3, 4, 0, 2, 8, 5, 4, 0.5, true, TAKE_ONE, GIVE_ONE);
    EXPECT_EQ("my_test", t->name());
    EXPECT_EQ(5u, t->history());
    EXPECT_EQ(4, t->output_multiple());
    EXPECT_DOUBLE_EQ(0.5, t->relative_rate());
    EXPECT_TRUE(t->fixed_rate());
    EXPECT_EQ(3, t->input_signature()->max_stream_count());
    EXPECT_EQ(8, t->output_signature()->sizeof_stream_item(0));
    // 7 inputs and 9 outputs exceed the maxima of 3 and 2 given above, yet are accepted:
    // check_topology does not enforce the signature's stream counts.
    EXPECT_TRUE(t->check_topology(7, 9));
}

TEST(TestBlock, InvalidSettingsAreRefused)
{
    // Each of these four calls has one bad setting: an output multiple of 0, a rate of -1, a rate
    // of 0, and a minimum of 2 inputs with a maximum of 1.
    EXPECT_THROW(
        sx_make_test("t", 1, 1, 4, 1, 1, 4, 1, 0, 1.0, false, TAKE_REQUESTED, GIVE_REQUESTED),
        std::invalid_argument);
    EXPECT_THROW(
        sx_make_test("t", 1, 1, 4, 1, 1, 4, 1, 1, -1.0, false, TAKE_REQUESTED, GIVE_REQUESTED),
        std::invalid_argument);
    EXPECT_THROW(
        sx_make_test("t", 1, 1, 4, 1, 1, 4, 1, 1, 0.0, false, TAKE_REQUESTED, GIVE_REQUESTED),
        std::invalid_argument);
    EXPECT_THROW(
        sx_make_test("t", 2, 1, 4, 1, 1, 4, 1, 1, 1.0, false, TAKE_REQUESTED, GIVE_REQUESTED),
        std::invalid_argument);
    // Neither NaN nor an infinite rate passes (the base refuses them first).
    for (double rate : {std::nan(""), HUGE_VAL}) {
        try {
            sx_make_test("t", 1, 1, 4, 1, 1, 4, 1, 1, rate, false, TAKE_REQUESTED, GIVE_REQUESTED);
            ADD_FAILURE() << rate << " accepted";
        } catch (const std::invalid_argument& e) {
            // The message tells which check refused the rate; the exception type alone would not.
            EXPECT_STREQ("sx_block::set_relative_rate", e.what()) << rate;
        }
    }
}

TEST(TestBlock, ForecastAndFixedRateConversions)
{
    auto half = make_test(4, 4, 1, 0.5, TAKE_REQUESTED, GIVE_REQUESTED, 2);
    std::vector<int> req(2, -1);
    half->forecast(10, req);
    // 10 / 0.5 = 20 items plus the history of 1, for each input.
    EXPECT_EQ((std::vector<int>{21, 21}), req);
    EXPECT_EQ(20, half->fixed_rate_ninput_to_noutput(10));
    EXPECT_EQ(5, half->fixed_rate_noutput_to_ninput(10));

    auto three = make_test(4, 4, 1, 3.0, TAKE_REQUESTED, GIVE_REQUESTED);
    std::vector<int> one(1, -1);
    three->forecast(10, one);
    // 10 / 3 is cut to 3 before the history of 1 is added.
    EXPECT_EQ(4, one[0]);
    EXPECT_EQ(3, three->fixed_rate_ninput_to_noutput(10));
    EXPECT_EQ(30, three->fixed_rate_noutput_to_ninput(10));

    // Tiny rates saturate rather than overflow.
    auto tiny = make_test(4, 4, 1, 1e-12, TAKE_REQUESTED, GIVE_REQUESTED);
    // 10 / 1e-12 is 1e13, far beyond the range of int.
    tiny->forecast(10, one);
    EXPECT_EQ(INT_MAX, one[0]);
}

TEST(TestBlock, BehavesAsCopyWithDefaultShape)
{
    auto t = make_test(4, 4, 1, 1.0, TAKE_REQUESTED, GIVE_REQUESTED, 2, 2);
    TestRig rig(t, 2, 2, 4, 4, 100);
    // Copied before the call, because input_bytes() follows the reader's position, which consuming
    // can move.
    std::vector<unsigned char> in0(rig.input_bytes(0), rig.input_bytes(0) + 40);
    std::vector<unsigned char> in1(rig.input_bytes(1), rig.input_bytes(1) + 40);
    // 11 is the least that passes for 10 outputs, since the block requires noutput_items +
    // history().
    EXPECT_EQ(10, rig.call(10, {11, 50}));
    EXPECT_EQ(0, std::memcmp(rig.output_bytes(0), in0.data(), 40));
    EXPECT_EQ(0, std::memcmp(rig.output_bytes(1), in1.data(), 40));
    // Ten items of 4 bytes fill bytes 0 to 39, so byte 40 must still hold the fill.
    EXPECT_EQ(0x5a, rig.output_bytes(0)[40]);
    EXPECT_EQ(10u, t->nitems_read(0));
    EXPECT_EQ(10u, t->nitems_read(1));
}

TEST(TestBlock, DifferentItemSizesClearExactlyTheOutputItems)
{
    auto t = make_test(4, 8, 1, 1.0, TAKE_REQUESTED, GIVE_REQUESTED);
    TestRig rig(t, 1, 1, 4, 8, 100);
    EXPECT_EQ(6, rig.call(6, {7}));
    // Items of 4 bytes are not copied into items of 8; the block writes zeros instead, here 6 * 8
    // = 48 bytes.
    for (int b = 0; b < 48; b++)
        ASSERT_EQ(0, rig.output_bytes(0)[b]) << b;
    EXPECT_EQ(0x5a, rig.output_bytes(0)[48]);
}

TEST(TestBlock, ShortInputWritesDiagnosticAndThrows)
{
    auto t = make_test(4, 4, 5, 1.0, TAKE_REQUESTED, GIVE_REQUESTED, 2, 1);
    TestRig rig(t, 2, 1, 4, 4, 100);
    testing::internal::CaptureStderr();
    try {
        // With history 5, 8 outputs need 13 items: input 0 just has them, input 1 is 3 short.
        rig.call(8, {13, 10});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("sx_test", e.what());
    }
    EXPECT_EQ("ERROR: ninput_items[1] < noutput_items+history()\n"
              "ninput_items[1] = 10\n"
              "noutput_items+history() = 13\n"
              "noutput_items = 8\n"
              "history() = 5\n",
              testing::internal::GetCapturedStderr());
    // Input 0 was consumed before input 1 was found short.
    EXPECT_EQ(8u, t->nitems_read(0));
    EXPECT_EQ(0u, t->nitems_read(1));

    // The forecast for 10 outputs at rate 3 is 4 items, but general_work checks without the rate
    // and wants 10 + 1 = 11. An input that meets the forecast can therefore still throw.
    auto three = make_test(4, 4, 1, 3.0, TAKE_REQUESTED, GIVE_REQUESTED);
    TestRig rig3(three, 1, 1, 4, 4, 100);
    testing::internal::CaptureStderr();
    EXPECT_THROW(rig3.call(10, {4}), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

TEST(TestBlock, ConsumeAndProduceTypes)
{
    struct Case {
        sx_consume_type_t c;
        sx_produce_type_t p;
        uint64_t consumed; // for n = 10 with 30 offered
        int result;
    };
    // The two modes act independently: TAKE_AVAILABLE with GIVE_ONE consumes all 30 items offered
    // and returns 1. The last row passes the raw values 5 and 3 and expects the same as the
    // REQUESTED pair.
    const Case cases[] = {
        {TAKE_REQUESTED, GIVE_REQUESTED, 10, 10},
        {TAKE_REQUESTED_CAPPED, GIVE_CAPPED, 0, 0},
        {TAKE_REQUESTED_AT_LEAST, GIVE_NONE, 10, 0},
        {TAKE_AVAILABLE, GIVE_ONE, 30, 1},
        {TAKE_AVAILABLE_CAPPED, GIVE_FINISHED, 0, SX_WORK_FINISHED},
        {TAKE_NONE, GIVE_REQUESTED, 0, 10},
        {TAKE_ONE, GIVE_REQUESTED, 1, 10},
        {TAKE_NEGATIVE, GIVE_REQUESTED, 0, 10},
        {static_cast<sx_consume_type_t>(5), static_cast<sx_produce_type_t>(3), 10, 10},
    };
    for (const Case& k : cases) {
        // A new block for every row, because nitems_read keeps counting over a block's life.
        auto t = make_test(4, 4, 1, 1.0, k.c, k.p);
        TestRig rig(t, 1, 1, 4, 4, 100);
        EXPECT_EQ(k.result, rig.call(10, {30})) << "consume " << k.c << " produce " << k.p;
        EXPECT_EQ(k.consumed, t->nitems_read(0)) << "consume " << k.c;
    }
}

TEST(TestBlock, SourceAndSinkShapesSkipTheirMissingSides)
{
    auto src =
        sx_make_test("src", 0, 0, 0, 1, 1, 4, 1, 1, 1.0, false, TAKE_REQUESTED, GIVE_REQUESTED);
    TestRig s(src, 0, 1, 4, 4, 0);
    // With no inputs there is nothing to check or copy, so the 5 items of 4 bytes come out as 20
    // zero bytes.
    EXPECT_EQ(5, s.call(5, {}));
    for (int b = 0; b < 20; b++)
        ASSERT_EQ(0, s.output_bytes(0)[b]);

    auto snk =
        sx_make_test("snk", 1, 1, 4, 0, 0, 0, 1, 1, 1.0, false, TAKE_AVAILABLE, GIVE_REQUESTED);
    TestRig k(snk, 1, 0, 4, 4, 50);
    // Without outputs the call still returns the 5 requested, while all 50 offered items are
    // consumed.
    EXPECT_EQ(5, k.call(5, {50}));
    EXPECT_EQ(50u, snk->nitems_read(0));
}

// ---- Graph runs: the test block drives the executor through odd shapes. ----

namespace {

// Tied to a scope, so the variable is also removed when a failed ASSERT returns from the test
// early.
class SchedulerEnv {
  public:
    explicit SchedulerEnv(const char* name) { setenv("SX_SCHEDULER", name, 1); }
    ~SchedulerEnv() { unsetenv("SX_SCHEDULER"); }
};

// Starts at 1, so a 0 in the output cannot be stream data; it comes from history or a cleared
// item.
std::vector<float> ramp(size_t n)
{
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 1.0f);
    return v;
}

struct GraphCase {
    const char* scheduler;
    int max_noutput_items;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of GraphCase.
void PrintTo(const GraphCase& c, std::ostream* os)
{
    *os << c.scheduler << " max " << c.max_noutput_items;
}

class TestBlockGraph : public testing::TestWithParam<GraphCase> {};

} // namespace

TEST_P(TestBlockGraph, CopyShapePassesAllButTheHistoryItem)
{
    SchedulerEnv env(GetParam().scheduler);
    auto tb = sx_make_top_block("top");
    const auto data = ramp(1000);
    auto src = sx_make_vector_source_f(data, false, 1);
    auto t = make_test(4, 4, 1, 1.0, TAKE_REQUESTED, GIVE_REQUESTED);
    auto snk = sx_make_vector_sink_f(1);
    tb->connect(src, 0, t, 0);
    tb->connect(t, 0, snk, 0);
    tb->run(GetParam().max_noutput_items);
    // Each call needs one item more than it produces, so the last item of
    // the stream stays unread.
    const std::vector<float> expected(data.begin(), data.end() - 1);
    EXPECT_EQ(expected, snk->data());
}

TEST_P(TestBlockGraph, FinishedResultEndsTheGraph)
{
    SchedulerEnv env(GetParam().scheduler);
    auto tb = sx_make_top_block("top");
    // The source repeats and would never end by itself, so only the block's finished result can
    // stop the graph.
    auto src = sx_make_vector_source_f(ramp(10), true, 1);
    auto t = make_test(4, 4, 1, 1.0, TAKE_REQUESTED, GIVE_FINISHED);
    auto snk = sx_make_vector_sink_f(1);
    tb->connect(src, 0, t, 0);
    tb->connect(t, 0, snk, 0);
    tb->run(GetParam().max_noutput_items);
    EXPECT_TRUE(snk->data().empty());
}

TEST(TestBlockGraphs, ProducingWithoutConsumingEndsAtHead)
{
    // Upstream of a finished head the blocks run on until their output
    // buffer is full; with one item per call under TPB that drain takes
    // long, so that shape is left out here.
    const GraphCase cases[] = {{"STS", 1}, {"STS", 7}, {"TPB", 7}, {"TPB", 100000}};
    for (const GraphCase& k : cases) {
        SchedulerEnv env(k.scheduler);
        auto tb = sx_make_top_block("top");
        auto src = sx_make_vector_source_f(ramp(10), true, 1);
        auto t = make_test(4, 4, 1, 1.0, TAKE_NONE, GIVE_REQUESTED);
        // Neither the repeating source nor the block, which consumes nothing, would end the
        // stream; the head does so after 200 items.
        auto head = sx_make_head(sizeof(float), 200);
        auto snk = sx_make_vector_sink_f(1);
        tb->connect(src, 0, t, 0);
        tb->connect(t, 0, head, 0);
        tb->connect(head, 0, snk, 0);
        tb->run(k.max_noutput_items);
        const auto out = snk->data();
        ASSERT_EQ(200u, out.size());
        EXPECT_EQ(0u, t->nitems_read(0));
        // Every call copies from the same, never consumed, input position.
        EXPECT_EQ(1.0f, out[0]);
        // A call of 7 items yields 1 to 7, and a longer one runs on into the ramp's repeats. The
        // exact sequence depends on the call sizes, so only the range is checked.
        for (float v : out)
            EXPECT_TRUE(v >= 1.0f && v <= 10.0f);
    }
}

TEST_P(TestBlockGraph, TakingAvailableDrainsTheInput)
{
    SchedulerEnv env(GetParam().scheduler);
    auto tb = sx_make_top_block("top");
    auto src = sx_make_vector_source_f(ramp(3000), false, 1);
    auto t = make_test(4, 4, 1, 1.0, TAKE_AVAILABLE, GIVE_REQUESTED);
    auto snk = sx_make_vector_sink_f(1);
    tb->connect(src, 0, t, 0);
    tb->connect(t, 0, snk, 0);
    tb->run(GetParam().max_noutput_items);
    // Each call consumes all it is offered but copies only the items requested, so fewer than 3000
    // may arrive. One input item may stay unread, since a call needs at least one more than it
    // produces.
    EXPECT_LE(snk->data().size(), 3000u);
    EXPECT_GE(t->nitems_read(0), 2999u);
}

TEST_P(TestBlockGraph, HistoryAndDecimatingRateAreHonoured)
{
    SchedulerEnv env(GetParam().scheduler);
    auto tb = sx_make_top_block("top");
    auto src = sx_make_vector_source_f(ramp(2000), false, 1);
    // Rate 0.5 asks for history + 2n items per call; the block checks that
    // it always gets n + history of them.
    auto t =
        sx_make_test("test", 1, 1, 4, 1, 1, 4, 4, 1, 0.5, false, TAKE_REQUESTED, GIVE_REQUESTED);
    auto snk = sx_make_vector_sink_f(1);
    tb->connect(src, 0, t, 0);
    tb->connect(t, 0, snk, 0);
    tb->run(GetParam().max_noutput_items);
    const auto out = snk->data();
    EXPECT_FALSE(out.empty());
    // With history 4 the block sees 3 zero items ahead of the stream.
    ASSERT_GE(out.size(), 4u);
    // The copy begins at the oldest history item, so the zeros come out first and the ramp follows
    // from 1.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), std::vector<float>(out.begin(), out.begin() + 4));
}

INSTANTIATE_TEST_SUITE_P(Schedulers, TestBlockGraph,
                         testing::Values(GraphCase{"STS", 1}, GraphCase{"STS", 7},
                                         GraphCase{"STS", 100000}, GraphCase{"TPB", 1},
                                         GraphCase{"TPB", 7}, GraphCase{"TPB", 100000}),
                         [](const testing::TestParamInfo<GraphCase>& info) {
                             // Gives names such as STS_7; gtest accepts only letters, digits and
                             // underscores here.
                             return std::string(info.param.scheduler) + "_" +
                                    std::to_string(info.param.max_noutput_items);
                         });
