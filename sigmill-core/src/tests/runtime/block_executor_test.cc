// One executor iteration at a time, on blocks wired by hand: call sizing,
// the five results, alignment steering and tag propagation.

#include "sched_test_blocks.h"
#include "wired_blocks.h"

#include <sx_block_executor.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <pmt.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using sxtest::script_block;
using sxtest::script_block_sptr;

namespace {

// The block under test with a hand-driven writer on every input and a
// reader that never reads on every output, all of 4096-item buffers.
struct rig {
    script_block_sptr block;
    std::vector<std::shared_ptr<sxtest::stub_block>> feeders;
    std::vector<sx_buffer_sptr> in_buffers;
    std::vector<std::shared_ptr<sxtest::stub_block>> drains;
    std::vector<sx_buffer_sptr> out_buffers;

    rig(int ninputs, int noutputs, int history = 1) : rig(make(ninputs, noutputs, history)) {}

    explicit rig(script_block_sptr b) : block(std::move(b)) {}

    // Static because it supplies the argument of the delegating constructor, before the rig's
    // members exist.
    static script_block_sptr make(int ninputs, int noutputs, int history)
    {
        script_block_sptr b = sxtest::make_script("under_test", ninputs, noutputs);
        b->set_history(history);
        return b;
    }

    // Wires the block; call after its history and rates are set.
    void wire(int nitems = 4096)
    {
        // The maximum stream counts are used as the real ones, so the block's signatures must give
        // fixed, finite numbers.
        int nin = block->input_signature()->max_stream_count();
        int nout = block->output_signature()->max_stream_count();
        // The detail comes first because attaching fills its slots.
        block->set_detail(sx_make_block_detail(nin, nout));
        for (int i = 0; i < nin; i++) {
            feeders.push_back(sxtest::make_stub("feeder", 0, 1));
            in_buffers.push_back(sxtest::attach_output(feeders.back(), 0, nitems));
            sxtest::attach_input(in_buffers.back(), block, i);
        }
        for (int j = 0; j < nout; j++) {
            out_buffers.push_back(sxtest::attach_output(block, j, nitems));
            // The drain holds the reader in its own detail and does not consume, so space taken in
            // the output buffer stays taken.
            drains.push_back(sxtest::make_stub("drain", 1, 0));
            sxtest::attach_input(out_buffers.back(), drains.back(), 0);
        }
    }

    // Makes n more items readable on input i.
    void feed(int i, int n) { in_buffers[i]->update_write_pointer(n); }
    // Leaves only `room` items of free space on output j.
    void leave_room(int j, int room)
    {
        // Moves the write pointer past the surplus. room must not exceed the current space, or the
        // step would be negative; room 0 leaves the buffer full. The skipped items count as
        // written, so a test that looks at items_written() needs a reading from before the run.
        int space =
            sxtest::locked(out_buffers[j], [&] { return out_buffers[j]->space_available(); });
        out_buffers[j]->update_write_pointer(space - room);
    }
};

struct sizing_case {
    const char* name;
    int ninputs;
    int noutputs;
    int max_noutput_items;
    std::function<void(rig&)> setup; // before wiring
    std::function<void(rig&)> fill;  // after wiring
    sx_block_executor::state expected;
    std::vector<int> forecasts; // noutput_items of every forecast call
    std::vector<int> works;     // noutput_items of every work call
    const char* report;         // text expected on standard error, or ""
};

void PrintTo(const sizing_case& c, std::ostream* os)
{
    *os << c.name;
}

class ExecutorSizing : public ::testing::TestWithParam<sizing_case> {};

TEST_P(ExecutorSizing, SizesTheCallAndReportsTheState)
{
    const sizing_case& c = GetParam();
    rig r(c.ninputs, c.noutputs);
    if (c.setup)
        c.setup(r);
    r.wire();
    if (c.fill)
        c.fill(r);

    // Made before the capture starts, so the captured text comes from the iteration alone.
    sx_block_executor exec(r.block, c.max_noutput_items);
    testing::internal::CaptureStderr();
    sx_block_executor::state s = exec.run_one_iteration();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(r.block->forecast_calls, c.forecasts);
    EXPECT_EQ(r.block->work_calls, c.works);
    // A report is searched for as part of the output, since the block's name and id can stand
    // around it. An empty one demands silence.
    if (*c.report)
        EXPECT_NE(err.find(c.report), std::string::npos) << err;
    else
        EXPECT_EQ(err, "");
    // The flag on the detail and the returned state must agree: DONE goes with a set flag, and no
    // other result may.
    EXPECT_EQ(r.block->detail()->done(), s == sx_block_executor::DONE);
}

int half_capacity(rig& r, int j)
{
    return static_cast<int>(r.out_buffers[j]->capacity() / 2);
}

// A limit of 100000 exceeds the buffers, so half the output buffer, 2048, bounds the call instead.
// Sources have no input to forecast, hence their empty forecast lists. Output multiples round a
// limit of 7 down, to 6 for 3 and to 4 for 4, but a limit below one multiple is raised to it: 1
// becomes 3. When the forecast asks for more than is readable, the request is halved and rounded
// up to the multiple: with 8, 24 gives 12 and so 16, then 8, where it stops.
const sizing_case sizing_cases[] = {
    {"AlreadyDoneBlockGetsNoCall",
     1,
     1,
     100000,
     nullptr,
     [](rig& r) {
         // Input is readable, but the done flag is looked at first, so neither forecast nor work
         // runs.
         r.feed(0, 100);
         r.block->detail()->set_done(true);
     },
     sx_block_executor::DONE,
     {},
     {},
     ""},
    {"SourceOfferedHalfItsBuffer",
     0,
     1,
     100000,
     nullptr,
     nullptr,
     sx_block_executor::MADE_OUTPUT,
     {},
     {2048},
     ""},
    {"SourceLimitedByMaxNoutputItems",
     0,
     1,
     7,
     nullptr,
     nullptr,
     sx_block_executor::MADE_OUTPUT,
     {},
     {7},
     ""},
    {"SourceWithOutputMultipleGetsWholeMultiplesUnderTheCap",
     0,
     1,
     7,
     [](rig& r) { r.block->set_output_multiple(3); },
     nullptr,
     sx_block_executor::MADE_OUTPUT,
     {},
     {6},
     ""},
    {"GeneralBlockWithOutputMultipleGetsAtLeastOneMultiple",
     1,
     1,
     1,
     [](rig& r) { r.block->set_output_multiple(3); },
     [](rig& r) { r.feed(0, 100); },
     sx_block_executor::MADE_OUTPUT,
     {3},
     {3},
     ""},
    {"SinkWithOutputMultipleIsCappedToAMultiple",
     1,
     0,
     7,
     [](rig& r) { r.block->set_output_multiple(4); },
     [](rig& r) { r.feed(0, 100); },
     sx_block_executor::MADE_OUTPUT,
     {4},
     {4},
     ""},
    {"SourceWithFullBufferIsOutputBlocked",
     0,
     1,
     100000,
     nullptr,
     [](rig& r) { r.leave_room(0, 0); },
     sx_block_executor::OUTPUT_BLOCKED,
     {},
     {},
     ""},
    {"SourceWithFullDoneBufferIsDone",
     0,
     1,
     100000,
     nullptr,
     [](rig& r) {
         // The buffer is as full as in the case before. The done flag makes the difference: no
         // reader will free space any more, so waiting as OUTPUT_BLOCKED would not end.
         r.leave_room(0, 0);
         r.out_buffers[0]->set_done(true);
     },
     sx_block_executor::DONE,
     {},
     {},
     ""},
    {"FirstFullDoneOutputEndsSourceWhateverTheSecondHolds",
     0,
     2,
     100000,
     nullptr,
     [](rig& r) {
         // Output 1 still has its full room. The first output, full and done, settles the result.
         r.leave_room(0, 0);
         r.out_buffers[0]->set_done(true);
     },
     sx_block_executor::DONE,
     {},
     {},
     ""},
    {"SourceTakesTheSmallestOutputRoom",
     0,
     2,
     100000,
     nullptr,
     [](rig& r) { r.leave_room(1, 100); },
     sx_block_executor::MADE_OUTPUT,
     {},
     {100},
     ""},
    {"SinkWithTooFewItemsFromDoneUpstreamIsDone",
     1,
     0,
     100000,
     [](rig& r) { r.block->set_output_multiple(4); },
     [](rig& r) {
         // 3 items rounded down to the multiple 4 leave 0, so no forecast is made. With upstream
         // done no more can come, hence DONE; the next case omits the flag and gets INPUT_BLOCKED.
         r.feed(0, 3);
         r.in_buffers[0]->set_done(true);
     },
     sx_block_executor::DONE,
     {},
     {},
     ""},
    {"SinkWithTooFewItemsFromRunningUpstreamIsInputBlocked",
     1,
     0,
     100000,
     [](rig& r) { r.block->set_output_multiple(4); },
     [](rig& r) { r.feed(0, 3); },
     sx_block_executor::INPUT_BLOCKED,
     {},
     {},
     ""},
    {"SinkOfferedReadableTimesRelativeRate",
     1,
     0,
     100000,
     [](rig& r) { r.block->set_relative_rate(0.25); },
     [](rig& r) { r.feed(0, 1003); },
     sx_block_executor::MADE_OUTPUT,
     {250},
     {250},
     ""},
    {"SinkOfferedItsLargestInput",
     2,
     0,
     100000,
     nullptr,
     [](rig& r) {
         // Unequal amounts show which input sizes the call: 30, not 10.
         r.feed(0, 10);
         r.feed(1, 30);
     },
     // The default forecast asks 30 of input 0, which holds 10: halved twice.
     sx_block_executor::MADE_OUTPUT,
     {30, 15, 7},
     {7},
     ""},
    {"FixedRateCallRaisedToTheOutputMultiple",
     1,
     1,
     5,
     [](rig& r) {
         // The limit of 5 is below one multiple and is raised to 8. A fixed rate also lets the
         // executor derive the count from the readable input, so the next case goes straight to 30
         // with a single forecast, where the default block after it tries 100, 50 and 25.
         r.block->make_fixed_rate();
         r.block->set_output_multiple(8);
     },
     [](rig& r) { r.feed(0, 100); },
     sx_block_executor::MADE_OUTPUT,
     {8},
     {8},
     ""},
    {"FixedRateCallLimitedByReadableInput",
     1,
     1,
     100000,
     [](rig& r) { r.block->make_fixed_rate(); },
     [](rig& r) { r.feed(0, 30); },
     sx_block_executor::MADE_OUTPUT,
     {30},
     {30},
     ""},
    {"RequestHalvedUntilTheInputSuffices",
     1,
     1,
     100,
     nullptr,
     [](rig& r) { r.feed(0, 30); },
     sx_block_executor::MADE_OUTPUT,
     {100, 50, 25},
     {25},
     ""},
    {"HalvingStopsAtTheOutputMultiple",
     1,
     1,
     24,
     [](rig& r) { r.block->set_output_multiple(8); },
     [](rig& r) { r.feed(0, 7); },
     sx_block_executor::INPUT_BLOCKED,
     {24, 16, 8},
     {},
     ""},
    {"ShortInputFromDoneUpstreamIsDone",
     1,
     1,
     24,
     [](rig& r) { r.block->set_output_multiple(8); },
     [](rig& r) {
         // Even the smallest request, 8, needs more than the 7 readable items. The done flag turns
         // the INPUT_BLOCKED of the case before into DONE.
         r.feed(0, 7);
         r.in_buffers[0]->set_done(true);
     },
     sx_block_executor::DONE,
     {24, 16, 8},
     {},
     ""},
    {"BlockWithFullOutputIsOutputBlocked",
     1,
     1,
     100000,
     nullptr,
     [](rig& r) {
         // The 10 readable items do not matter: output room is checked before the input is
         // forecast.
         r.feed(0, 10);
         r.leave_room(0, 0);
     },
     sx_block_executor::OUTPUT_BLOCKED,
     {},
     {},
     ""},
    {"NeedBeyondTheInputBufferIsReportedWhileUpstreamRuns",
     1,
     1,
     100000,
     [](rig& r) {
         // Asks for 5000 items whatever the request, so halving runs through 12 forecasts down to
         // 1 without success. The input buffer can offer at most 4095, so waiting could not help
         // and the block is ended, not blocked.
         r.block->forecast_fn = [](int, std::vector<int>& need) { need.assign(need.size(), 5000); };
     },
     [](rig& r) { r.feed(0, 10); },
     sx_block_executor::DONE,
     // 2048 halved down to the output multiple 1.
     {2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1},
     {},
     " is requesting more input data\n  than we can provide.\n  ninput_items_required = 5000\n"
     "  max_possible_items_available = 4095\n"
     "  If this is a filter, consider reducing the number of taps.\n"},
    {"NeedBeyondTheInputBufferEndsQuietlyOnceUpstreamIsDone",
     1,
     1,
     100000,
     [](rig& r) {
         r.block->forecast_fn = [](int, std::vector<int>& need) { need.assign(need.size(), 5000); };
     },
     [](rig& r) {
         r.feed(0, 10);
         // Upstream being done takes precedence over the size of the need, so the same shortage
         // ends the block without a report.
         r.in_buffers[0]->set_done(true);
     },
     sx_block_executor::DONE,
     {2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1},
     {},
     ""},
    {"SourceProducingNothingIsReportedAndDone",
     0,
     1,
     100000,
     [](rig& r) {
         // A source has no input to wait for, so a call that makes nothing ends it. The expected
         // text stops before the block's id, which depends on how many blocks were made earlier.
         r.block->work = [](script_block&, int, std::vector<int>&, std::vector<const void*>&,
                            std::vector<void*>&) { return 0; };
     },
     nullptr,
     sx_block_executor::DONE,
     {},
     {2048},
     "sx_block_executor: source <sx_block under_test ("},
    {"SinkReturningZeroMadeNoOutput",
     1,
     0,
     100000,
     [](rig& r) {
         // Zero from a block with inputs is no error: the result is NO_OUTPUT and the block is not
         // marked done. The next case keeps the default work and gets MADE_OUTPUT even without an
         // output stream.
         r.block->work = [](script_block&, int, std::vector<int>&, std::vector<const void*>&,
                            std::vector<void*>&) { return 0; };
     },
     [](rig& r) { r.feed(0, 10); },
     sx_block_executor::NO_OUTPUT,
     {10},
     {10},
     ""},
    {"SinkReturningACountMadeOutput",
     1,
     0,
     100000,
     nullptr,
     [](rig& r) { r.feed(0, 10); },
     sx_block_executor::MADE_OUTPUT,
     {10},
     {10},
     ""},
    {"WorkFinishedEndsTheBlock",
     1,
     1,
     100000,
     [](rig& r) {
         // 10 items are readable, so the halving from 2048 passes 16 and settles at 8. Work is
         // called once with that before its return value ends the block.
         r.block->work = [](script_block&, int, std::vector<int>&, std::vector<const void*>&,
                            std::vector<void*>&) { return SX_WORK_FINISHED; };
     },
     [](rig& r) { r.feed(0, 10); },
     sx_block_executor::DONE,
     {2048, 1024, 512, 256, 128, 64, 32, 16, 8},
     {8},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExecutorSizing, ::testing::ValuesIn(sizing_cases),
                         [](const ::testing::TestParamInfo<sizing_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(Executor, SourceReportTextIsExact)
{
    rig r(0, 1);
    r.block->work = [](script_block&, int, std::vector<int>&, std::vector<const void*>&,
                       std::vector<void*>&) { return 0; };
    r.wire();
    sx_block_executor exec(r.block, 100000);
    testing::internal::CaptureStderr();
    exec.run_one_iteration();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sx_block_executor: source <sx_block under_test (" +
                  std::to_string(r.block->unique_id()) +
                  ")> produced no output.  We're marking it DONE.\n");
}

TEST(Executor, OutputMultipleRoundsTheSourceRoomDown)
{
    rig r(0, 1);
    r.block->set_output_multiple(3);
    r.wire();
    r.leave_room(0, 100);
    // leave_room has already moved the write pointer, so the gain is measured from here: 100 free
    // items hold 33 whole multiples of 3, which is 99.
    uint64_t before = r.out_buffers[0]->items_written();
    sx_block_executor exec(r.block, 100000);
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::MADE_OUTPUT);
    EXPECT_EQ(r.block->work_calls, std::vector<int>{99});
    EXPECT_EQ(r.out_buffers[0]->items_written() - before, 99u);
}

TEST(Executor, HalfCapacityCapFollowsTheBuffer)
{
    rig r(0, 1);
    // A second buffer size shows that the cap is half of the buffer and not a fixed 2048. The
    // expected value comes from capacity(), so it holds even if more than 8192 items were
    // allocated.
    r.wire(8192);
    sx_block_executor exec(r.block, 100000);
    exec.run_one_iteration();
    ASSERT_EQ(r.block->work_calls.size(), 1u);
    EXPECT_EQ(r.block->work_calls[0], half_capacity(r, 0));
    EXPECT_EQ(r.block->work_calls[0], static_cast<int>(r.out_buffers[0]->capacity() / 2));
}

TEST(Executor, StartsOnConstructionAndStopsOnceOnDestruction)
{
    rig r(0, 1);
    r.wire();
    {
        // The scope bounds the executor's life: start runs in its constructor, before an iteration
        // is asked for, and stop in its destructor.
        sx_block_executor exec(r.block, 100000);
        EXPECT_EQ(r.block->nstarts, 1);
        EXPECT_EQ(r.block->nstops, 0);
        exec.run_one_iteration();
    }
    EXPECT_EQ(r.block->nstarts, 1);
    EXPECT_EQ(r.block->nstops, 1);
}

TEST(Executor, FailedStartIsNeverStopped)
{
    rig r(0, 1);
    r.block->on_start = [] { throw std::runtime_error("no start"); };
    r.wire();
    // The exception leaves the constructor, so the executor never comes to exist and its
    // destructor, which would stop the block, does not run.
    EXPECT_THROW(sx_block_executor(r.block, 100000), std::runtime_error);
    EXPECT_EQ(r.block->nstops, 0);
}

TEST(Executor, ExceptionFromWorkPassesAndCommitsNothing)
{
    rig r(1, 1);
    r.block->work = sxtest::throwing_work("broken");
    r.wire();
    r.feed(0, 10);
    sx_block_executor exec(r.block, 100000);
    // The exception reaches the caller with no output committed and the block not marked done, so
    // ending the block is left to the caller.
    EXPECT_THROW(exec.run_one_iteration(), std::runtime_error);
    EXPECT_EQ(r.out_buffers[0]->items_written(), 0u);
    EXPECT_FALSE(r.block->detail()->done());
}

TEST(Executor, AlignmentSteersCallsBackToAlignedCounts)
{
    rig r(1, 1);
    r.block->make_fixed_rate();
    r.block->set_alignment(4);
    r.wire();
    // 3 items cannot reach the alignment of 4, so they go out as an unaligned call, and
    // unaligned() then holds the 1 item missing to the next boundary.
    r.feed(0, 3);
    sx_block_executor exec(r.block, 100000);

    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::MADE_OUTPUT);
    EXPECT_EQ(r.block->work_calls, std::vector<int>{3});
    EXPECT_TRUE(r.block->is_unaligned());
    EXPECT_EQ(r.block->unaligned(), 1);

    // Of 12 readable items the call takes 1 to close the gap plus two whole multiples, 1 + 8 = 9,
    // which brings the total to 12. The 3 left over and the 2 fed next make 5, of which the last
    // call uses 4.
    r.feed(0, 12);
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::MADE_OUTPUT);
    EXPECT_EQ(r.block->work_calls, (std::vector<int>{3, 9}));
    EXPECT_FALSE(r.block->is_unaligned());
    EXPECT_EQ(r.block->unaligned(), 0);

    // Aligned again: whole multiples only.
    r.feed(0, 2);
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::MADE_OUTPUT);
    EXPECT_EQ(r.block->work_calls, (std::vector<int>{3, 9, 4}));
}

TEST(Executor, BlockedUnalignedAttemptIsUndone)
{
    rig r(1, 1);
    r.block->set_alignment(4);
    // Needs 10 items more than requested, so 5 readable items fail for even the smallest request.
    // The limit of 2 is below the alignment of 4, which makes the attempt unaligned; since no
    // items moved, the alignment state has to come back as it was.
    r.block->forecast_fn = [](int n, std::vector<int>& need) { need.assign(need.size(), n + 10); };
    r.wire();
    r.feed(0, 5);
    sx_block_executor exec(r.block, 2);
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::INPUT_BLOCKED);
    EXPECT_FALSE(r.block->is_unaligned());
    EXPECT_EQ(r.block->unaligned(), 0);
}

TEST(Executor, SelfProducedCommitsOnlyWhatTheBlockProduced)
{
    rig r(1, 2);
    r.block->work = [](script_block& b, int, std::vector<int>& nin, std::vector<const void*>&,
                       std::vector<void*>&) {
        // The block reports its own progress, and the return value tells the executor not to
        // advance the outputs again. Output 1 stays at 0 because produce was not called for it.
        b.consume(0, nin[0]);
        b.produce(0, 5);
        return SX_WORK_SELF_PRODUCED;
    };
    r.wire();
    r.feed(0, 10);
    sx_block_executor exec(r.block, 100000);
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::MADE_OUTPUT);
    EXPECT_EQ(r.out_buffers[0]->items_written(), 5u);
    EXPECT_EQ(r.out_buffers[1]->items_written(), 0u);
}

// Tags of the consumed range are moved by the block's policy.

sx_tag_t tag_at(uint64_t offset, const char* key)
{
    sx_tag_t t;
    t.abs_offset = offset;
    t.key = pmt::pmt_intern(key);
    t.value = pmt::pmt_from_long(static_cast<long>(offset));
    return t;
}

std::vector<uint64_t> offsets_on(rig& r, int j)
{
    std::vector<sx_tag_t> tags;
    // The drain's reader has consumed nothing, so the full range returns the tags that reached
    // output j, in the order in which the reader hands them out.
    sx_buffer_reader_sptr reader = r.drains[j]->detail()->input(0);
    reader->get_tags_in_range(tags, 0, UINT64_MAX);
    std::vector<uint64_t> offsets;
    for (const sx_tag_t& t : tags)
        offsets.push_back(t.abs_offset);
    return offsets;
}

// The work function used with these rows returns 0, so a row without a report ends in NO_OUTPUT
// and one with a report in DONE. The report is compared as the whole output, not as a part of it.
struct tag_case {
    const char* name;
    int ninputs;
    int noutputs;
    sx_block::tag_propagation_policy_t policy;
    double rate;
    std::vector<std::vector<uint64_t>> expected; // offsets on each output
    const char* report;
};

void PrintTo(const tag_case& c, std::ostream* os)
{
    *os << c.name;
}

class ExecutorTags : public ::testing::TestWithParam<tag_case> {};

// Input i holds 2000 items with tags at 1001 + i and at 1999 (both consumed)
// and one at 2500 (beyond what was consumed).
TEST_P(ExecutorTags, MovesTagsOfTheConsumedRange)
{
    const tag_case& c = GetParam();
    rig r(c.ninputs, c.noutputs);
    r.block->set_tag_propagation_policy(c.policy);
    r.block->set_relative_rate(c.rate);
    // Consumes all the input; produces nothing, so that the tags alone show.
    r.block->work = [](script_block& b, int, std::vector<int>& nin, std::vector<const void*>&,
                       std::vector<void*>&) {
        for (size_t i = 0; i < nin.size(); i++)
            b.consume(static_cast<int>(i), nin[i]);
        return 0;
    };
    r.wire();
    for (int i = 0; i < c.ninputs; i++) {
        r.feed(i, 2000);
        // The first tag's offset differs by input, 1001 or 1002, so the offsets on an output show
        // which inputs they came from.
        r.in_buffers[i]->add_item_tag(tag_at(1001 + i, "a"));
        r.in_buffers[i]->add_item_tag(tag_at(1999, "b"));
        r.in_buffers[i]->add_item_tag(tag_at(2500, "c"));
    }
    sx_block_executor exec(r.block, 100000);
    testing::internal::CaptureStderr();
    sx_block_executor::state s = exec.run_one_iteration();
    std::string err = testing::internal::GetCapturedStderr();

    for (int j = 0; j < c.noutputs; j++)
        EXPECT_EQ(offsets_on(r, j), c.expected[j]) << "output " << j;
    if (*c.report) {
        EXPECT_EQ(err, c.report);
        EXPECT_EQ(s, sx_block_executor::DONE);
    } else {
        EXPECT_EQ(err, "");
        EXPECT_EQ(s, sx_block_executor::NO_OUTPUT);
    }
}

// Offsets are multiplied by the rate and cut to whole numbers: at 0.5, 1001 gives 500.5 and so
// 500, 1002 gives 501 and 1999 gives 999. All-to-all copies the tags of input 0 and then those of
// input 1 to each output, unsorted and with the shared offset 1999 twice. One-to-one pairs input i
// with output i, which is why unequal counts are an error.
const tag_case tag_cases[] = {
    {"AllToAllUnchangedAtRateOne",
     2,
     2,
     sx_block::TAG_PROPAGATE_ALL_TO_ALL,
     1.0,
     {{1001, 1999, 1002, 1999}, {1001, 1999, 1002, 1999}},
     ""},
    {"AllToAllScaledByTheRate",
     1,
     2,
     sx_block::TAG_PROPAGATE_ALL_TO_ALL,
     0.5,
     {{500, 999}, {500, 999}},
     ""},
    {"OneToOneKeepsInputsApart",
     2,
     2,
     sx_block::TAG_PROPAGATE_ONE_TO_ONE,
     1.0,
     {{1001, 1999}, {1002, 1999}},
     ""},
    {"OneToOneScaledByTheRate",
     2,
     2,
     sx_block::TAG_PROPAGATE_ONE_TO_ONE,
     0.5,
     {{500, 999}, {501, 999}},
     ""},
    {"NoneMovesNothing", 1, 1, sx_block::TAG_PROPAGATE_NONE, 1.0, {{}}, ""},
    {"OneToOneWithUnequalCountsIsReportedAndDone",
     2,
     1,
     sx_block::TAG_PROPAGATE_ONE_TO_ONE,
     1.0,
     {{}},
     "Error: sx_block_executor: propagation_policy 'ONE-TO-ONE' requires ninputs == noutputs\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExecutorTags, ::testing::ValuesIn(tag_cases),
                         [](const ::testing::TestParamInfo<tag_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(Executor, OneToOneWithUnequalCountsCommitsNothing)
{
    rig r(2, 1);
    r.block->set_tag_propagation_policy(sx_block::TAG_PROPAGATE_ONE_TO_ONE);
    r.wire();
    r.feed(0, 10);
    r.feed(1, 10);
    sx_block_executor exec(r.block, 100000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::DONE);
    testing::internal::GetCapturedStderr();
    // The mismatch is reported after work has run, so the call is seen, but its result is not
    // added to the output.
    EXPECT_EQ(r.block->work_calls.size(), 1u);
    EXPECT_EQ(r.out_buffers[0]->items_written(), 0u);
}

TEST(Executor, OneToOneSourceIsReportedAndDone)
{
    // No inputs against one output is unequal too, so a source under this policy ends at its first
    // iteration.
    rig r(0, 1);
    r.block->set_tag_propagation_policy(sx_block::TAG_PROPAGATE_ONE_TO_ONE);
    r.wire();
    sx_block_executor exec(r.block, 100000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::DONE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: sx_block_executor: propagation_policy 'ONE-TO-ONE' requires ninputs == "
              "noutputs\n");
    EXPECT_EQ(r.out_buffers[0]->items_written(), 0u);
}

TEST(Executor, FinishedCallStillMovesItsTags)
{
    rig r(1, 1);
    r.block->work = [](script_block& b, int, std::vector<int>& nin, std::vector<const void*>&,
                       std::vector<void*>&) {
        b.consume(0, nin[0]);
        return SX_WORK_FINISHED;
    };
    r.wire();
    r.feed(0, 100);
    // 50 lies within the 100 consumed items. The tag must reach the output even though this same
    // call ends the block and produces nothing; at the default rate its offset stays 50.
    r.in_buffers[0]->add_item_tag(tag_at(50, "a"));
    sx_block_executor exec(r.block, 100000);
    EXPECT_EQ(exec.run_one_iteration(), sx_block_executor::DONE);
    EXPECT_EQ(offsets_on(r, 0), std::vector<uint64_t>{50});
}

} // namespace
