// The UHD transmit block over the fake device: start and stop packets, the
// burst tags, the running send time, and whole graphs under both schedulers.

#include "fake_uhd_device.h"
#include "uhd_graph_test.h"
#include "uhd_test_blocks.h"

#include <uhd_usrp_sink.h>

#include <gtest/gtest.h>

#include <sx_top_block.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using sxtest::hand_wired;
using sxtest::scoped_fake_uhd;
using sxtest::tx_send;

// Builds the block under test for channels 0 to nchan-1, with fc32 samples on the host and sc16 on
// the wire. The tests create a scoped_fake_uhd before calling this, because construction already
// talks to the device: it reads the rate of channel 0.
uhd_usrp_sink_sptr make_sink(size_t nchan)
{
    uhd::stream_args_t args("fc32", "sc16");
    for (size_t c = 0; c < nchan; c++)
        args.channels.push_back(c);
    return uhd_make_usrp_sink(uhd::device_addr_t(""), args);
}

// The real part of item k is k, so a lost, repeated or reordered sample shows up when the output
// is compared. Floats hold whole numbers exactly up to 2^24, far above the lengths used here, so
// comparing with == is sound. The two-channel tests pass imag = 1 for channel 1 to tell it from
// channel 0.
std::vector<sx_complex> ramp(size_t n, float imag = 0)
{
    std::vector<sx_complex> v;
    for (size_t k = 0; k < n; k++)
        v.push_back(sx_complex(float(k), imag));
    return v;
}

// The offset counts items from the start of the stream, not from the start of a work call, so a
// tag at 100 still marks the same item after a first call has taken 90.
sx_tag_t tag(uint64_t offset, const char* key, pmt::pmt_handle value)
{
    sx_tag_t t;
    t.abs_offset = offset;
    t.key = pmt::pmt_string_to_symbol(key);
    t.value = value;
    return t;
}

// The form the block accepts for a tx_time value: whole seconds as a uint64, then the fraction as
// a double. A bare double, or a double in the first place, makes work throw, as UsrpSinkTagErrors
// checks.
pmt::pmt_handle time_value(uint64_t secs, double frac)
{
    return pmt::pmt_make_tuple(pmt::pmt_from_uint64(secs), pmt::pmt_from_double(frac));
}

// A send's burst flags and time, as text: "n sob eob t=S+F" (flags as 0/1,
// the time only when the send is timed).
std::string show(const tx_send& s)
{
    // The count is what the block asked to send, not what the device took. When 300 items are
    // offered and 120 accepted, the texts are "300 0 0" and then "180 0 0".
    std::string r = std::to_string(s.nsamps) + (s.null_buffers ? " null" : "") + " " +
                    (s.metadata.start_of_burst ? "1" : "0") + " " +
                    (s.metadata.end_of_burst ? "1" : "0");
    if (s.metadata.has_time_spec) {
        char t[64];
        std::snprintf(t, sizeof t, " t=%lld+%.9f",
                      static_cast<long long>(s.metadata.time_spec.get_full_secs()),
                      s.metadata.time_spec.get_frac_secs());
        r += t;
    }
    return r;
}

std::vector<std::string> shown(const std::vector<tx_send>& sends)
{
    std::vector<std::string> v;
    for (const tx_send& s : sends)
        v.push_back(show(s));
    return v;
}

TEST(UsrpSinkStart, OpensABurstWithAnEmptyPacket)
{
    // One channel starts untimed although the device clock is read; two channels get a start time
    // from the device, here 5.26 s. The stream itself is opened in start(), so get_tx_stream
    // appears after the log is cleared.
    struct {
        size_t nchan;
        std::vector<std::string> log;
    } cases[] = {
        {1,
         {"get_tx_stream(fc32, sc16, \"\", [0])", "get_tx_rate(0)", "get_time_now(0)",
          "send(0 null, sob=true, eob=false, 1)"}},
        {2,
         {"get_tx_stream(fc32, sc16, \"\", [0 1])", "get_tx_rate(0)", "get_time_now(0)",
          "send(0 null, sob=true, eob=false, t=5+0.26, 1)"}},
    };
    for (const auto& c : cases) {
        scoped_fake_uhd fake;
        auto sink = make_sink(c.nchan);
        fake.device->clear_log();
        EXPECT_TRUE(sink->start());
        EXPECT_EQ(c.log, fake.device->log()) << c.nchan;
    }
}

TEST(UsrpSinkStart, AStartTimeIsUsedOnceAndLaterStartsStayTimed)
{
    scoped_fake_uhd fake;
    auto sink = make_sink(1);
    // The set time serves the first start only. The second start falls back to the device's 5.26
    // s, yet stays timed, unlike the first start of a one-channel sink that never had a time set.
    sink->set_start_time(uhd::time_spec_t(9, 0.75));
    sink->start();
    sink->stop();
    sink->start();
    EXPECT_EQ((std::vector<std::string>{"0 null 1 0 t=9+0.750000000", "0 null 0 1",
                                        "0 null 1 0 t=5+0.260000000"}),
              shown(fake.device->sends()));
}

TEST(UsrpSinkStop, SendsAnEmptyEndOfBurstEvenWithoutABurst)
{
    scoped_fake_uhd fake;
    auto sink = make_sink(2);
    hand_wired w(sink, 2, 0, sizeof(sx_complex));
    sink->start();
    w.feed(0, ramp(10));
    w.feed(1, ramp(10, 1));
    EXPECT_EQ(10, w.call(10));
    // Clearing here leaves only what stop() does in the log: a single untimed packet without
    // samples that carries the end-of-burst flag.
    fake.device->clear_log();
    EXPECT_TRUE(sink->stop());
    EXPECT_EQ(std::vector<std::string>{"send(0 null, sob=false, eob=true, 1)"}, fake.device->log());
}

TEST(UsrpSinkRate, ReadFromTheDeviceAtConstructionAndAtStart)
{
    scoped_fake_uhd fake;
    fake.device->set_rate(sigmill::detail::uhd_side::tx, 4e6, size_t(-1));
    fake.device->clear_log();
    auto sink = make_sink(2);
    EXPECT_EQ((std::vector<std::string>{"get_tx_rate(0)"}), fake.device->log());
    // The rate changes behind the block's back before the start.
    fake.device->set_rate(sigmill::detail::uhd_side::tx, 2e6, size_t(-1));
    hand_wired w(sink, 2, 0, sizeof(sx_complex));
    sink->start();
    // Scripted after the start's empty packet has gone, so the count of 1000 meets the first data
    // send. The call then returns 1000, and the remaining 2000 items are offered again.
    fake.device->script_tx({1000});
    w.feed(0, ramp(3000));
    w.feed(1, ramp(3000, 1));
    EXPECT_EQ(1000, w.call(3000));
    EXPECT_EQ(2000, w.call(2000));
    // 5.26 s at the start, then 1000 samples at 2 MS/s.
    EXPECT_EQ((std::vector<std::string>{"0 null 1 0 t=5+0.260000000", "3000 0 0 t=5+0.260000000",
                                        "2000 0 0 t=5+0.260500000"}),
              shown(fake.device->sends()));
}

TEST(UsrpSinkRate, SetSampRateKeepsWhatTheDeviceReports)
{
    scoped_fake_uhd fake;
    auto sink = make_sink(2);
    hand_wired w(sink, 2, 0, sizeof(sx_complex));
    sink->start();
    fake.device->clear_log();
    // The rate is set on all channels and then read back from channel 0. The read-back rate drives
    // the running time: 500 accepted samples at 250 kS/s last 0.002 s, which moves 5.26 s to 5.262
    // s.
    sink->set_samp_rate(250e3);
    EXPECT_EQ((std::vector<std::string>{"set_tx_rate(250000, all)", "get_tx_rate(0)"}),
              fake.device->log());
    w.feed(0, ramp(600));
    w.feed(1, ramp(600, 1));
    fake.device->script_tx({500});
    EXPECT_EQ(500, w.call(600));
    EXPECT_EQ(100, w.call(100));
    EXPECT_EQ("100 0 0 t=5+0.262000000", show(fake.device->sends().back()));
}

// The tag cases: input fed at once, calls made with what is readable; each
// case lists the sends (after the start's empty packet) as text.
struct tag_case {
    const char* name;
    size_t items;
    std::vector<sx_tag_t> tags;
    // Taken one per send, in order. Once the list is used up, or if it is empty, a send takes
    // everything it is offered.
    std::vector<size_t> counts; // scripted send counts
    bool timed_start;           // start at 20.5 s instead of at once
    std::vector<std::string> sends;
};

std::vector<tag_case> tag_cases()
{
    const pmt::pmt_handle T = pmt::PMT_T, F = pmt::PMT_F;
    // A send stops before the next tagged item, and a tx_eob item goes out alone whatever its
    // value: 600 items with an eob at 500 give sends of 500, 1 and 99. Tags on a send's first item
    // are read in order up to tx_eob, and the last value of a key wins. In
    // SeveralTagsOnOneItemUpToTheEob the time of 3 s on item 0 follows the eob, so it is ignored,
    // while item 10 takes 4.25 s and the next send runs on at 4.250001 s. A tagged first item
    // without a usable tx_time makes the send untimed.
    return {
        {"NoTagsSendAllUnflagged", 300, {}, {120}, false, {"300 0 0", "180 0 0"}},
        {"SobAndTimeAtAHundredWithInputFromNinety",
         200,
         {tag(100, "tx_sob", T), tag(100, "tx_time", time_value(15, 0.5))},
         {90},
         false,
         {"100 0 0", "10 0 0", "100 1 0 t=15+0.500000000"}},
        {"EobAloneAtFiveHundred",
         600,
         {tag(500, "tx_eob", T)},
         {},
         false,
         {"500 0 0", "1 0 1", "99 0 0"}},
        {"EobFalseStillCutsToOneItem",
         20,
         {tag(10, "tx_eob", F)},
         {},
         false,
         {"10 0 0", "1 0 0", "9 0 0"}},
        {"AnUnrelatedKeyOnTheFirstItemClearsTheTimeAndALaterOneCuts",
         100,
         {tag(0, "other", T), tag(30, "other", T)},
         {},
         true,
         {"30 0 0", "70 0 0"}},
        {"TheTimeRunsOnUntilATagOnAFirstItem",
         100,
         {tag(40, "other", T)},
         {25},
         true,
         {"40 0 0 t=20+0.500000000", "15 0 0 t=20+0.500025000", "60 0 0"}},
        {"SeveralTagsOnOneItemUpToTheEob",
         50,
         {tag(0, "tx_sob", T), tag(0, "tx_eob", T), tag(0, "tx_time", time_value(3, 0.0)),
          tag(10, "tx_time", time_value(4, 0.25)), tag(10, "tx_eob", T), tag(10, "tx_sob", T)},
         {},
         false,
         {"1 1 1", "9 0 0", "1 0 1 t=4+0.250000000", "39 0 0 t=4+0.250001000"}},
        {"ASobFalseAfterASobTrue",
         10,
         {tag(0, "tx_sob", T), tag(0, "tx_sob", F)},
         {},
         false,
         {"10 0 0"}},
    };
}

class UsrpSinkTags : public ::testing::TestWithParam<tag_case> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// tag_case. Failure messages then show the case name instead of raw bytes.
void PrintTo(const tag_case& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(UsrpSinkTags, SplitsSendsAtTaggedItems)
{
    const tag_case& c = GetParam();
    scoped_fake_uhd fake;
    auto sink = make_sink(1);
    hand_wired w(sink, 1, 0, sizeof(sx_complex));
    if (c.timed_start)
        sink->set_start_time(uhd::time_spec_t(20, 0.5));
    sink->start();
    fake.device->script_tx(c.counts);
    w.feed(0, ramp(c.items));
    // Tags go in as listed, since the order of tags on one item decides the outcome.
    for (const sx_tag_t& t : c.tags)
        w.tag_input(t);
    size_t sent = 0;
    // Each call offers all that is left and may take less, because of a tag or a scripted count. A
    // call that took nothing would repeat forever, hence the fatal check on k.
    while (w.available(0) > 0) {
        int k = w.call(w.available(0));
        ASSERT_GT(k, 0);
        sent += size_t(k);
    }
    EXPECT_EQ(c.items, sent);
    std::vector<tx_send> sends = fake.device->sends();
    // Drops the empty packet from start(). There is none to drop at the end, as stop() has not
    // been called.
    sends.erase(sends.begin());
    EXPECT_EQ(c.sends, shown(sends));
    // What went out is the input, in order.
    std::vector<sx_complex> out;
    // The samples kept for a send are those the device accepted, not those offered, so joining
    // them gives the input once even after partial sends.
    for (const tx_send& s : sends)
        out.insert(out.end(), s.samples.begin(), s.samples.end());
    EXPECT_EQ(ramp(c.items), out);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsrpSinkTags, ::testing::ValuesIn(tag_cases()),
                         [](const ::testing::TestParamInfo<tag_case>& info) {
                             // GoogleTest needs these names to be unique and made of letters and
                             // digits, so a new case must be named that way.
                             return std::string(info.param.name);
                         });

TEST(UsrpSinkTagErrors, AValueOfTheWrongKindLeavesWork)
{
    // The last entry is a proper pair whose seconds are a double, so the parts of the tuple are
    // checked as well as its outer kind.
    struct {
        const char* key;
        pmt::pmt_handle value;
    } cases[] = {
        {"tx_sob", pmt::pmt_from_double(1.0)},
        {"tx_eob", pmt::pmt_string_to_symbol("yes")},
        {"tx_time", pmt::pmt_from_double(12.5)},
        {"tx_time", pmt::pmt_make_tuple(pmt::pmt_from_double(1.5), pmt::pmt_from_double(0.0))},
    };
    for (const auto& c : cases) {
        scoped_fake_uhd fake;
        auto sink = make_sink(1);
        hand_wired w(sink, 1, 0, sizeof(sx_complex));
        sink->start();
        w.feed(0, ramp(10));
        w.tag_input(tag(0, c.key, c.value));
        EXPECT_THROW(w.call(10), pmt::pmt_wrong_type) << c.key;
    }
}

// Graphs.

class UsrpSinkGraph : public sxtest::uhd_graph_test {};

// The time an item at offset o is sent at, by the rules: the tags of the
// latest tagged item at or before o decide whether the send is timed, and a
// timed send runs on from the tagged time at 1 MS/s.
struct expected_time {
    bool timed;
    double secs;
};

expected_time reference_time(const std::vector<sx_tag_t>& tags, uint64_t o)
{
    uint64_t at = 0;
    // Tells "no tag yet" apart from a tag at offset 0, which the strict comparison with at would
    // otherwise never pick.
    bool any = false;
    for (const sx_tag_t& t : tags)
        if (t.abs_offset <= o && (!any || t.abs_offset > at)) {
            at = t.abs_offset;
            any = true;
        }
    if (!any)
        return {false, 0};
    expected_time e{false, 0};
    for (const sx_tag_t& t : tags) {
        if (t.abs_offset != at)
            continue;
        const std::string key = pmt::pmt_symbol_to_string(t.key);
        // Tags listed after the eob on the same item do not count, as in the block itself, so a
        // later tx_time is left out.
        if (key == "tx_eob")
            break;
        if (key == "tx_time") {
            e.timed = true;
            e.secs = double(pmt::pmt_to_uint64(pmt::pmt_tuple_ref(t.value, 0))) +
                     pmt::pmt_to_double(pmt::pmt_tuple_ref(t.value, 1));
        }
    }
    // Runs on from the tagged item at the device's unchanged rate. With the tags of the test
    // below, offset 1600 gives 12.25 + 100/1e6 = 12.2501 s. For an untimed result the value is
    // meaningless and callers look at timed first.
    e.secs += double(o - at) / 1e6;
    return e;
}

TEST_P(UsrpSinkGraph, BurstsDoNotDependOnTheCallSize)
{
    scoped_fake_uhd fake;
    fake.device->quiet_streaming = true;
    const pmt::pmt_handle T = pmt::PMT_T;
    // The "other" tag at 700 ends the time set at 0, so items 700 to 998 are expected untimed.
    // Items 1000 to 1499 are untimed too, since their latest tagged item is the eob at 999.
    const std::vector<sx_tag_t> tags = {
        tag(0, "tx_sob", T),    tag(0, "tx_time", time_value(10, 0.5)),
        tag(700, "other", T),   tag(999, "tx_eob", T),
        tag(1500, "tx_sob", T), tag(1500, "tx_time", time_value(12, 0.25)),
        tag(2999, "tx_eob", T),
    };
    const std::vector<sx_complex> data = ramp(3000);
    auto src = std::make_shared<sxtest::tagged_source_c>(data, tags);
    auto sink = make_sink(1);
    auto tb = sx_make_top_block("uhd_sink_graph");
    tb->connect(src, 0, sink, 0);
    run(tb);

    std::vector<tx_send> sends = fake.device->sends();
    // How the data is split depends on the scheduler, so only a minimum is fixed: the start
    // packet, the stop packet and at least one data send.
    ASSERT_GE(sends.size(), 3u);
    EXPECT_EQ("0 null 1 0", show(sends.front()));
    EXPECT_EQ("0 null 0 1", show(sends.back()));
    std::vector<sx_complex> out;
    std::map<uint64_t, bool> tagged;
    for (const sx_tag_t& t : tags)
        tagged[t.abs_offset] = true;
    uint64_t o = 0;
    for (size_t i = 1; i + 1 < sends.size(); i++) {
        const tx_send& s = sends[i];
        out.insert(out.end(), s.samples.begin(), s.samples.end());
        // A send never crosses a tagged item.
        for (uint64_t k = o + 1; k < o + s.sent; k++)
            EXPECT_FALSE(tagged.count(k)) << "send at " << o << " crosses " << k;
        const bool eob_item = o == 999 || o == 2999;
        EXPECT_EQ(o == 0 || o == 1500, s.metadata.start_of_burst) << o;
        EXPECT_EQ(eob_item, s.metadata.end_of_burst) << o;
        if (eob_item) {
            EXPECT_EQ(1u, s.sent) << o;
        }
        expected_time e = reference_time(tags, o);
        EXPECT_EQ(e.timed, s.metadata.has_time_spec) << o;
        if (e.timed) {
            EXPECT_NEAR(e.secs, s.metadata.time_spec.get_real_secs(), 1e-9) << o;
        }
        // Advances by the accepted count, so after a partial send the next one is expected to
        // begin at the first item not taken.
        o += s.sent;
    }
    EXPECT_EQ(data, out);
}

TEST_P(UsrpSinkGraph, AWrongKindOfTagValueEndsTheBlockWithTheSchedulersReport)
{
    scoped_fake_uhd fake;
    fake.device->quiet_streaming = true;
    auto src = std::make_shared<sxtest::tagged_source_c>(
        ramp(100), std::vector<sx_tag_t>{tag(40, "tx_sob", pmt::pmt_from_long(1))});
    auto sink = make_sink(1);
    auto tb = sx_make_top_block("uhd_sink_wrong_type");
    tb->connect(src, 0, sink, 0);
    // Capture has to begin before the run, because the report is written to stderr while the graph
    // executes.
    testing::internal::CaptureStderr();
    run(tb);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("thread[")) << err;
    EXPECT_NE(std::string::npos, err.find("pmt_to_bool")) << err;
    // Nothing at or after the bad tag went out.
    size_t sent = 0;
    for (const tx_send& s : fake.device->sends())
        sent += s.sent;
    // The tag cuts the input at 40, so items 0 to 39 leave before the value is read. The empty
    // packets add nothing to the sum.
    EXPECT_EQ(40u, sent);
}

TEST_P(UsrpSinkGraph, ControlFromAnotherThreadWhileRunning)
{
    scoped_fake_uhd fake;
    fake.device->quiet_streaming = true;
    auto sink = make_sink(1);
    std::atomic<bool> stop{false};
    // Changes rate, start time and gain while the graph streams, with new values on each pass.
    // When these land is up to the threads, so the test compares samples only and leaves times
    // unchecked.
    std::thread setter([&] {
        double k = 0;
        while (!stop.load()) {
            sink->set_samp_rate(1e6 + k);
            sink->set_start_time(uhd::time_spec_t(50.0 + k));
            sink->set_gain(k, 0);
            k += 1;
            std::this_thread::yield();
        }
    });
    std::vector<sx_complex> want;
    // The same sink is started and stopped three times, each round with a new source and top
    // block. Offsets in the source begin again at 0, so each round adds one full ramp to the
    // expected output.
    for (int round = 0; round < 3; round++) {
        auto src = std::make_shared<sxtest::tagged_source_c>(
            ramp(20000), std::vector<sx_tag_t>{tag(5000, "tx_eob", pmt::PMT_T)});
        auto tb = sx_make_top_block("uhd_sink_live");
        tb->connect(src, 0, sink, 0);
        run(tb);
        const std::vector<sx_complex> r = ramp(20000);
        want.insert(want.end(), r.begin(), r.end());
    }
    stop = true;
    // The thread uses sink and stop by reference and must be joined before they go away;
    // destroying a std::thread that is still joinable ends the program.
    setter.join();
    std::vector<sx_complex> out;
    for (const tx_send& s : fake.device->sends())
        out.insert(out.end(), s.samples.begin(), s.samples.end());
    EXPECT_EQ(want, out);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, UsrpSinkGraph, ::testing::ValuesIn(sxtest::graph_cases()),
                         sxtest::graph_case_name);

} // namespace
