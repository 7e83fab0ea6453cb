// The UHD receive block over the fake device: start and stop commands,
// work's tags, time-outs, overflows and error codes, finite acquisition,
// and whole graphs under both schedulers.

#include "fake_uhd_device.h"
#include "uhd_graph_test.h"
#include "uhd_test_blocks.h"

#include <uhd_usrp_source.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <sx_top_block.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using sxtest::fake_rx_sample;
using sxtest::hand_wired;
using sxtest::rx_step;
using sxtest::scoped_fake_uhd;

using code = uhd::rx_metadata_t;
const auto NONE = code::ERROR_CODE_NONE;
const auto TIMEOUT = code::ERROR_CODE_TIMEOUT;
const auto OVERFLOW = code::ERROR_CODE_OVERFLOW;

// The empty address leaves the choice of device to the driver. Each test declares its
// scoped_fake_uhd before the source, so the source is destroyed while the fake is still in place.
uhd_usrp_source_sptr make_source(size_t nchan, const char* format = "fc32")
{
    uhd::stream_args_t args(format, "sc16");
    for (size_t c = 0; c < nchan; c++)
        args.channels.push_back(c);
    return uhd_make_usrp_source(uhd::device_addr_t(""), args);
}

// k is the device's running sample number, not a position within one scripted step. The count
// carries on across overflows and restarts, so a test can compare a whole output with one call
// starting at 0.
std::vector<sx_complex> expected_samples(size_t from, size_t count, size_t chan)
{
    std::vector<sx_complex> v;
    for (size_t k = from; k < from + count; k++)
        v.push_back(fake_rx_sample(k, chan));
    return v;
}

// An "rx_time" tag's offset and time.
struct time_tag {
    uint64_t offset;
    uint64_t secs;
    double frac;
    // Exact comparison of the doubles works because the scripted fractions, such as 0.25 and
    // 0.125, have exact binary forms and are expected back unchanged.
    bool operator==(const time_tag& o) const
    {
        return offset == o.offset && secs == o.secs && frac == o.frac;
    }
};

// Lets gtest print the offsets and times when a comparison of tag vectors fails.
std::ostream& operator<<(std::ostream& os, const time_tag& t)
{
    return os << "{" << t.offset << ", " << t.secs << ", " << t.frac << "}";
}

// Turns raw tags into comparable values, checking on the way that each key is "rx_time" and,
// unless id is empty, that each source symbol is id. The checks don't abort, so a wrong key is
// reported and the tag is still converted.
std::vector<time_tag> time_tags(const std::vector<sx_tag_t>& tags, const std::string& id)
{
    std::vector<time_tag> v;
    for (const sx_tag_t& t : tags) {
        EXPECT_TRUE(pmt::pmt_eqv(t.key, pmt::pmt_string_to_symbol("rx_time")));
        if (!id.empty()) {
            EXPECT_TRUE(pmt::pmt_eqv(t.source, pmt::pmt_string_to_symbol(id)));
        }
        v.push_back({t.abs_offset, pmt::pmt_to_uint64(pmt::pmt_tuple_ref(t.value, 0)),
                     pmt::pmt_to_double(pmt::pmt_tuple_ref(t.value, 1))});
    }
    return v;
}

// The source symbol the block puts on its tags: its name directly followed by its unique id,
// without a separator.
std::string id_of(const uhd_usrp_source_sptr& src)
{
    return "sx uhd usrp source" + std::to_string(src->unique_id());
}

TEST(UsrpSourceStart, OneChannelStreamsNowTwoChannelsAreTimed)
{
    // A single channel may begin at once, but several channels need a common start time to stay
    // aligned, hence now=false for two. Both commands still carry a time, for which the device
    // clock is read first.
    struct {
        size_t nchan;
        const char* cmd;
    } cases[] = {
        {1, "issue_stream_cmd(a, now=true, t=5+0.35, all)"},
        {2, "issue_stream_cmd(a, now=false, t=5+0.35, all)"},
    };
    for (const auto& c : cases) {
        scoped_fake_uhd fake;
        auto src = make_source(c.nchan);
        fake.device->clear_log();
        EXPECT_TRUE(src->start());
        std::string chans = c.nchan == 1 ? "[0]" : "[0 1]";
        EXPECT_EQ((std::vector<std::string>{"get_rx_stream(fc32, sc16, \"\", " + chans + ")",
                                            "get_time_now(0)", c.cmd}),
                  fake.device->log())
            << c.nchan;
    }
}

// The first start takes 9+0.75 without reading the clock. The second finds that time used up and
// reads the clock again, yet keeps now=false, although a one-channel block that never had a start
// time would send now=true.
TEST(UsrpSourceStart, AStartTimeIsUsedOnceAndLaterStartsStayTimed)
{
    scoped_fake_uhd fake;
    auto src = make_source(1);
    src->set_start_time(uhd::time_spec_t(9, 0.75));
    // Setting the time only stores it; the device hears of it with the next start.
    EXPECT_TRUE(fake.device->log().empty());
    src->start();
    src->stop();
    src->start();
    const std::vector<std::string> log = fake.device->log();
    std::vector<std::string> cmds;
    // Keeps the start commands and clock reads only. Stop commands begin with "issue_stream_cmd(o"
    // and drop out, as do the receives of the stop's drain.
    for (const std::string& l : log)
        if (l.rfind("issue_stream_cmd(a", 0) == 0 || l == "get_time_now(0)")
            cmds.push_back(l);
    EXPECT_EQ((std::vector<std::string>{"issue_stream_cmd(a, now=false, t=9+0.75, all)",
                                        "get_time_now(0)",
                                        "issue_stream_cmd(a, now=false, t=5+0.35, all)"}),
              cmds);
}

TEST(UsrpSourceStart, ASecondStartReleasesTheOldStreamerFirst)
{
    // The fake, as the library, refuses a second receive streamer while the
    // first one lives.
    scoped_fake_uhd fake;
    auto src = make_source(1);
    for (int k = 0; k < 3; k++) {
        ASSERT_NO_THROW(src->start()) << k;
        src->stop();
    }
    // One streamer per start: the one left over from before a stop is replaced, not reused.
    EXPECT_EQ(3, fake.device->rx_streamers_made());
}

TEST(UsrpSourceStop, StopsStreamingAndDrainsWhatWasDelivered)
{
    scoped_fake_uhd fake;
    auto src = make_source(2);
    src->start();
    // 1000 samples take two receives, 512 and then 488; the third finds nothing and ends the
    // drain. The zero time-out keeps stop from waiting for more.
    fake.device->script_rx({{1000, NONE, uhd::time_spec_t(1.0)}});
    fake.device->clear_log();
    EXPECT_TRUE(src->stop());
    // 4096-byte scratch buffers hold 512 complex floats.
    EXPECT_EQ((std::vector<std::string>{"issue_stream_cmd(o, now=true, all)", "recv(512, 0, false)",
                                        "recv(512, 0, false)", "recv(512, 0, false)"}),
              fake.device->log());
}

TEST(UsrpSourceWork, TheFirstItemsAfterAStartCarryOneTimeTagPerOutput)
{
    scoped_fake_uhd fake;
    auto src = make_source(2);
    hand_wired w(src, 0, 2, sizeof(sx_complex));
    // One scripted step can serve several receives: 30 and 30 leave 40, so the last call returns
    // 40 of the 64 it asked for. Only the first call adds a tag, at offset 0 with the step's own
    // time.
    fake.device->script_rx({{100, NONE, uhd::time_spec_t(12, 0.5)}});
    src->start();
    EXPECT_EQ(30, w.call(30));
    EXPECT_EQ(30, w.call(30));
    EXPECT_EQ(40, w.call(64));
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(expected_samples(0, 100, size_t(c)), w.output<sx_complex>(c)) << c;
        EXPECT_EQ((std::vector<time_tag>{{0, 12, 0.5}}), time_tags(w.output_tags(c), id_of(src)))
            << c;
    }
}

TEST(UsrpSourceWork, ATimeTagFollowsEveryStartAndEveryOverflow)
{
    scoped_fake_uhd fake;
    auto src = make_source(1);
    hand_wired w(src, 0, 1, sizeof(sx_complex));
    // The last step has a time of its own but follows neither a start nor an overflow, so it must
    // not produce a tag.
    fake.device->script_rx({{10, NONE, uhd::time_spec_t(3, 0.25)},
                            {0, OVERFLOW, uhd::time_spec_t(0.0)},
                            {20, NONE, uhd::time_spec_t(4, 0.125)},
                            {5, NONE, uhd::time_spec_t(9.0)}});
    src->start();
    fake.device->clear_log();
    EXPECT_EQ(10, w.call(64));
    EXPECT_EQ(20, w.call(64));
    EXPECT_EQ(5, w.call(64));
    // Four receives for three calls: the second call meets the overflow and receives again at
    // once, returning 20 samples instead of 0. The tag at offset 10 therefore has the time of
    // those samples, not that of the overflow.
    EXPECT_EQ((std::vector<std::string>{"recv(64, 0, false)", "recv(64, 0, false)",
                                        "recv(64, 0, false)", "recv(64, 0, false)"}),
              fake.device->log());
    EXPECT_EQ((std::vector<time_tag>{{0, 3, 0.25}, {10, 4, 0.125}}),
              time_tags(w.output_tags(0), id_of(src)));
    src->stop();
    fake.device->script_rx({{3, NONE, uhd::time_spec_t(20, 0.5)}});
    src->start();
    EXPECT_EQ(3, w.call(64));
    // Offsets count items since the block was made, not since the last start: 10 + 20 + 5 = 35 is
    // where the restarted stream begins.
    EXPECT_EQ((std::vector<time_tag>{{0, 3, 0.25}, {10, 4, 0.125}, {35, 20, 0.5}}),
              time_tags(w.output_tags(0), id_of(src)));
}

TEST(UsrpSourceWork, ManyOverflowsInARowCostNoStack)
{
    scoped_fake_uhd fake;
    fake.device->quiet_streaming = true;
    auto src = make_source(1);
    hand_wired w(src, 0, 1, sizeof(sx_complex));
    // The fourth field of a step repeats it. All 100000 overflows fall into the second work call,
    // where a work that called itself again for each one would go 100000 frames deep. Together
    // they leave a single tag, at offset 5.
    fake.device->script_rx({{5, NONE, uhd::time_spec_t(1.0)},
                            {0, OVERFLOW, uhd::time_spec_t(0.0), 100000},
                            {5, NONE, uhd::time_spec_t(2, 0.5)}});
    src->start();
    EXPECT_EQ(5, w.call(64));
    EXPECT_EQ(5, w.call(64));
    EXPECT_EQ(expected_samples(0, 10, 0), w.output<sx_complex>(0));
    EXPECT_EQ((std::vector<time_tag>{{0, 1, 0.0}, {5, 2, 0.5}}),
              time_tags(w.output_tags(0), id_of(src)));
}

TEST(UsrpSourceWork, TwoTimeOutsAfterSamplesEndTheStream)
{
    scoped_fake_uhd fake;
    auto src = make_source(1);
    hand_wired w(src, 0, 1, sizeof(sx_complex));
    fake.device->script_rx({{10, NONE, uhd::time_spec_t(1.0)}});
    src->start();
    EXPECT_EQ(10, w.call(64));
    fake.device->clear_log();
    EXPECT_EQ(SX_WORK_FINISHED, w.call(64));
    // The first receive asks for everything with no wait; when it times out, a second waits up to
    // one second for a single packet. Only when that fails too, with samples already seen since
    // the start, does work report the end.
    EXPECT_EQ((std::vector<std::string>{"recv(64, 0, false)", "recv(64, 1, true)"}),
              fake.device->log());
}

TEST(UsrpSourceWork, TimeOutsBeforeTheFirstSamplesKeepWaiting)
{
    // A start timed several seconds ahead: the device delivers nothing for
    // three one-second waits, then samples.
    scoped_fake_uhd fake;
    auto src = make_source(1);
    hand_wired w(src, 0, 1, sizeof(sx_complex));
    // Six time-outs make three pairs of a receive without waiting and a one-second wait. They all
    // pass inside one work call, whose seventh receive gets the 8 samples.
    fake.device->script_rx(
        {{0, TIMEOUT, uhd::time_spec_t(0.0), 6}, {8, NONE, uhd::time_spec_t(30.0)}});
    src->set_start_time(uhd::time_spec_t(30.0));
    src->start();
    fake.device->clear_log();
    EXPECT_EQ(8, w.call(16));
    std::vector<std::string> want;
    for (int k = 0; k < 3; k++) {
        want.push_back("recv(16, 0, false)");
        want.push_back("recv(16, 1, true)");
    }
    want.push_back("recv(16, 0, false)");
    EXPECT_EQ(want, fake.device->log());
    EXPECT_EQ((std::vector<time_tag>{{0, 30, 0.0}}), time_tags(w.output_tags(0), id_of(src)));
    // A new start waits again before it may end.
    src->stop();
    // Scripted after the stop, whose drain would otherwise use up one of the time-outs. The two
    // left are one full pair, enough to end the stream had the samples of the previous run still
    // counted.
    fake.device->script_rx(
        {{0, TIMEOUT, uhd::time_spec_t(0.0), 2}, {4, NONE, uhd::time_spec_t(40.0)}});
    src->start();
    EXPECT_EQ(4, w.call(16));
    EXPECT_EQ(SX_WORK_FINISHED, w.call(16));
}

TEST(UsrpSourceWork, AnotherErrorCodeIsPrintedAndItsSamplesDelivered)
{
    const uhd::rx_metadata_t::error_code_t codes[] = {
        code::ERROR_CODE_LATE_COMMAND, code::ERROR_CODE_BROKEN_CHAIN, code::ERROR_CODE_ALIGNMENT,
        code::ERROR_CODE_BAD_PACKET};
    const char* texts[] = {"0x2", "0x4", "0xc", "0xf"};
    for (int i = 0; i < 4; i++) {
        scoped_fake_uhd fake;
        auto src = make_source(1);
        hand_wired w(src, 0, 1, sizeof(sx_complex));
        // A step with an error and samples, one with an error and none, then a good one. The
        // second call must return 0, neither ending the stream nor receiving again as it does
        // after an overflow.
        fake.device->script_rx({{7, codes[i], uhd::time_spec_t(1.0)},
                                {0, codes[i], uhd::time_spec_t(1.0)},
                                {3, NONE, uhd::time_spec_t(2.0)}});
        src->start();
        testing::internal::CaptureStdout();
        EXPECT_EQ(7, w.call(64));
        EXPECT_EQ(0, w.call(64));
        // Flushes the C buffer while the capture is still active, so that both lines are in the
        // captured text.
        std::fflush(stdout);
        EXPECT_EQ(std::string("UHD source block got error code ") + texts[i] + "\n" +
                      "UHD source block got error code " + texts[i] + "\n",
                  testing::internal::GetCapturedStdout());
        // These are the first items after a start, but a receive with an error code doesn't supply
        // the time for the tag. It goes to the next good one, at offset 7.
        EXPECT_TRUE(w.output_tags(0).empty()) << texts[i];
        // The tag waits for the next good receive.
        EXPECT_EQ(3, w.call(64));
        EXPECT_EQ((std::vector<time_tag>{{7, 2, 0.0}}), time_tags(w.output_tags(0), id_of(src)));
        EXPECT_EQ(expected_samples(0, 10, 0), w.output<sx_complex>(0));
    }
}

TEST(UsrpSourceWork, ShortsArriveAsShorts)
{
    scoped_fake_uhd fake;
    auto src = make_source(1, "sc16");
    // An sc16 item is two 16-bit values, so the output item size is 4 bytes rather than
    // sizeof(sx_complex).
    hand_wired w(src, 0, 1, 4);
    fake.device->script_rx({{4, NONE, uhd::time_spec_t(1.0)}});
    src->start();
    EXPECT_EQ(4, w.call(64));
    // Real and imaginary parts alternate: sample k of channel 0 is the pair k, 0. The 4 items are
    // 16 bytes, copied into 8 shorts.
    std::vector<int16_t> want = {0, 0, 1, 0, 2, 0, 3, 0};
    std::vector<uint32_t> raw = w.output<uint32_t>(0);
    std::vector<int16_t> got(8);
    std::memcpy(got.data(), raw.data(), 16);
    EXPECT_EQ(want, got);
}

// Finite acquisition.

TEST(UsrpSourceFinite, ANeverStartedBlockStartsAndStopsFirst)
{
    scoped_fake_uhd fake;
    auto src = make_source(1);
    // The device has nothing until the counted command: one time-out for
    // the flush of the stop, one for the flush before the command.
    fake.device->script_rx(
        {{0, TIMEOUT, uhd::time_spec_t(0.0), 2}, {100, NONE, uhd::time_spec_t(1.0)}});
    fake.device->clear_log();
    std::vector<sx_complex> got = src->finite_acquisition(100);
    EXPECT_EQ(expected_samples(0, 100, 0), got);
    // In order: a start (streamer, clock, continuous command), a stop with its drain, a second
    // flush, and then the counted command for 100 samples with one receive that waits up to a
    // second. Starting first is what creates the streamer the receive needs.
    EXPECT_EQ((std::vector<std::string>{"get_rx_stream(fc32, sc16, \"\", [0])", "get_time_now(0)",
                                        "issue_stream_cmd(a, now=true, t=5+0.35, all)",
                                        "issue_stream_cmd(o, now=true, all)", "recv(512, 0, false)",
                                        "recv(512, 0, false)", "get_time_now(0)",
                                        "issue_stream_cmd(d 100, now=true, t=5+0.35, all)",
                                        "recv(100, 1, false)"}),
              fake.device->log());
}

TEST(UsrpSourceFinite, AStartedBlockOnlyFlushesAndAShortReceiveShortensTheResult)
{
    scoped_fake_uhd fake;
    auto src = make_source(2);
    src->start();
    // A started block has its streamer, so only the one flush comes before the command, and one
    // time-out is enough to satisfy it.
    fake.device->script_rx(
        {{0, TIMEOUT, uhd::time_spec_t(0.0)}, {60, NONE, uhd::time_spec_t(1.0)}});
    fake.device->clear_log();
    std::vector<std::vector<sx_complex>> got = src->finite_acquisition_v(100);
    ASSERT_EQ(2u, got.size());
    // 60 of the 100 samples arrive, and both channels' vectors are cut to 60 instead of being
    // padded with zeros.
    EXPECT_EQ(expected_samples(0, 60, 0), got[0]);
    EXPECT_EQ(expected_samples(0, 60, 1), got[1]);
    EXPECT_EQ((std::vector<std::string>{"recv(512, 0, false)", "get_time_now(0)",
                                        "issue_stream_cmd(d 100, now=false, t=5+0.35, all)",
                                        "recv(100, 1, false)"}),
              fake.device->log());
}

TEST(UsrpSourceFinite, AShortsBlockCapturesItsSampleValues)
{
    scoped_fake_uhd fake;
    auto src = make_source(2, "sc16");
    src->start();
    fake.device->script_rx(
        {{0, TIMEOUT, uhd::time_spec_t(0.0)}, {50, NONE, uhd::time_spec_t(1.0)}});
    // The result is complex float whatever the block's own format, and is held against the same
    // expected values as for an fc32 block. 50 of the 80 samples arrive.
    std::vector<std::vector<sx_complex>> got = src->finite_acquisition_v(80);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(expected_samples(0, 50, 0), got[0]);
    EXPECT_EQ(expected_samples(0, 50, 1), got[1]);
}

TEST(UsrpSourceFinite, SeveralChannelsNeedTheVectorForm)
{
    scoped_fake_uhd fake;
    auto src = make_source(2);
    fake.device->clear_log();
    // The refusal comes before the block touches the device: the log stays empty, without even the
    // start and stop that a never started block would otherwise go through.
    EXPECT_EQ("finite_acquisition: usrp source has multiple channels, call finite_acquisition_v",
              sxtest::error_text<std::runtime_error>([&] { src->finite_acquisition(10); }));
    EXPECT_TRUE(fake.device->log().empty());
}

// Graphs: the same samples and tags under both schedulers and every call size.

class UsrpSourceGraph : public sxtest::uhd_graph_test {};

TEST_P(UsrpSourceGraph, SamplesAndTimeTagsDoNotDependOnTheCallSize)
{
    scoped_fake_uhd fake;
    fake.device->quiet_streaming = true;
    // The two overflows in a row must give one tag, not two. Samples total 1000 + 500 + 33 = 1533,
    // with tags where each good step begins: 0, 1000 and 1500. Once the script is used up, the
    // time-outs end the stream and the run.
    fake.device->script_rx({{1000, NONE, uhd::time_spec_t(3, 0.25)},
                            {0, OVERFLOW, uhd::time_spec_t(0.0), 2},
                            {500, NONE, uhd::time_spec_t(4, 0.125)},
                            {0, OVERFLOW, uhd::time_spec_t(0.0)},
                            {33, NONE, uhd::time_spec_t(6, 0.5)}});
    auto src = make_source(2);
    auto tb = sx_make_top_block("uhd_source_graph");
    auto sink0 = std::make_shared<sxtest::tag_sink_c>();
    auto sink1 = std::make_shared<sxtest::tag_sink_c>();
    tb->connect(src, 0, sink0, 0);
    tb->connect(src, 1, sink1, 0);
    run(tb);
    const std::vector<time_tag> want = {{0, 3, 0.25}, {1000, 4, 0.125}, {1500, 6, 0.5}};
    EXPECT_EQ(expected_samples(0, 1533, 0), sink0->data());
    EXPECT_EQ(expected_samples(0, 1533, 1), sink1->data());
    EXPECT_EQ(want, time_tags(sink0->tags(), id_of(src)));
    EXPECT_EQ(want, time_tags(sink1->tags(), id_of(src)));
}

TEST_P(UsrpSourceGraph, StoppingTheGraphEndsTheWaitForTheFirstSamples)
{
    scoped_fake_uhd fake;
    fake.device->quiet_streaming = true;
    // Nothing is scripted, so the source sees time-outs only and, having had no samples yet, would
    // go on waiting. The graph can finish only if stopping it breaks that wait.
    auto src = make_source(1);
    auto tb = sx_make_top_block("uhd_source_wait");
    auto sink = std::make_shared<sxtest::tag_sink_c>();
    tb->connect(src, 0, sink, 0);
    tb->start();
    // Gives the scheduler time to get work into its wait before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    tb->stop();
    tb->wait();
    EXPECT_TRUE(sink->data().empty());
    // The block's stop ran: streaming was stopped.
    const std::vector<std::string> log = fake.device->log();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "issue_stream_cmd(o, now=true, all)"));
}

TEST_P(UsrpSourceGraph, ControlFromAnotherThreadWhileRunning)
{
    scoped_fake_uhd fake;
    fake.device->quiet_streaming = true;
    auto src = make_source(1);
    auto tb = sx_make_top_block("uhd_source_live");
    auto sink = std::make_shared<sxtest::tag_sink_c>();
    tb->connect(src, 0, sink, 0);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        double k = 0;
        while (!stop.load()) {
            // A start may or may not pick up one of these times, depending on how the threads
            // interleave. The checks below therefore look at samples and the number of tags, not
            // at start commands.
            src->set_start_time(uhd::time_spec_t(100.0 + k));
            src->set_samp_rate(1e6 + k);
            src->set_center_freq(uhd::tune_request_t(1e9 + k), 0);
            src->get_time_now(0);
            k += 1;
            std::this_thread::yield();
        }
    });
    // The same graph runs three times, so starts and stops overlap the setter thread as well as
    // work does. Each round ends by time-outs once its 20000 samples are delivered.
    for (int round = 0; round < 3; round++) {
        fake.device->script_rx({{20000, NONE, uhd::time_spec_t(double(round))}});
        run(tb);
    }
    // The setter uses src and this flag by reference, so it must be joined before they go out of
    // scope.
    stop = true;
    setter.join();
    EXPECT_EQ(expected_samples(0, 60000, 0), sink->data());
    // One tag for each round's start; changing the rate, frequency or start time in mid-stream
    // adds none.
    EXPECT_EQ(3u, sink->tags().size());
}

// Repeats each graph test for every case in graph_cases(), with the case's name in the test name.
INSTANTIATE_TEST_SUITE_P(Schedulers, UsrpSourceGraph, ::testing::ValuesIn(sxtest::graph_cases()),
                         sxtest::graph_case_name);

} // namespace
