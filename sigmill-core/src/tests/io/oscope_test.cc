/*
 * Checks the oscilloscope engine and the sink block around it. The engine takes one sample per
 * channel at a time, holds off, looks for a trigger, collects the samples after it and sends a
 * frame to a message queue. A frame holds each channel's samples one channel after another,
 * followed by one float for the trigger's fraction. The engine tests count samples between frames
 * to measure each phase; the sink tests cover inputs, scheduling and settings changed during a
 * run. Oracle scripts supply the expected hold-offs and check trigger positions by interpolation.
 */
#include "io_test_support.h"

#include <sx_oscope_guts.h>
#include <sx_oscope_sink_f.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// An engine fed by hand, sample by sample, with the frames it sends.
struct engine {
    // The queue has to stay declared before guts, because members are initialized in this order
    // and guts is built from q.
    sx_msg_queue_sptr q;
    sx_oscope_guts guts;
    long fed = 0;
    explicit engine(double sr, unsigned limit = 0) : q(sx_make_msg_queue(limit)), guts(sr, q) {}

    // Feeds samples until a frame arrives (at most max_samples); the number
    // fed, or -1 without a frame.
    long until_frame(const std::vector<float>& sample, long max_samples = 100000)
    {
        // Counting from the present number lets older frames stay in the queue. With a bounded
        // queue that is already full the count cannot grow, and the result is -1.
        unsigned before = q->count();
        for (long k = 1; k <= max_samples; k++) {
            guts.process_sample(sample.data());
            fed++;
            if (q->count() > before)
                return k;
        }
        return -1;
    }
    void feed(const std::vector<float>& sample, long n = 1)
    {
        for (long k = 0; k < n; k++, fed++)
            guts.process_sample(sample.data());
    }
    // Takes the oldest frame, or gives an empty vector when none waits. With c channels of n
    // samples the size is c * n + 1.
    std::vector<float> frame()
    {
        sx_message_sptr m = q->delete_head_nowait();
        if (!m)
            return {};
        const float* p = reinterpret_cast<const float*>(m->payload());
        return std::vector<float>(p, p + m->length() / 4);
    }
};

// The hold-off length, from the frame period of free run: hold-off, one
// sample to look, 511 after the trigger.
long holdoff_length(engine& e)
{
    // The first frame only brings the engine to the start of a regular hold-off, so its count is
    // thrown away. For a hold-off of 50 the second takes 50 + 1 + 511 = 562 samples, and 562 - 512
    // gives 50. The count is in fed samples, so with a decimation above 1 the caller has to
    // convert it.
    e.guts.set_trigger_mode(SX_TRIGGER_FREE_RUN);
    e.until_frame({0});
    return e.until_frame({0}, 1000000) - 512;
}

class ScopeGraph : public sxtest::scheduler_test {};

} // namespace

// A fresh engine holds off 511 samples before it looks; later hold-offs
// take the computed length (1000 / 20 / 1 = 50). Auto mode with a flat
// trigger channel forces a trigger after 512 samples of looking, at frame
// position 512 with fraction 0.
TEST(OscopeGuts, FirstHoldOffAndForcedTriggers)
{
    engine e(1000);
    ASSERT_TRUE(e.guts.set_num_channels(2));
    std::vector<float> s(2, 0.0f);
    long n = 0;
    for (; n < 5000 && e.q->count() == 0; n++) {
        // Channel 1 carries the running sample number, so the frame itself shows which samples it
        // holds. Channel 0 stays flat and never triggers.
        s[1] = float(n);
        e.feed(s);
    }
    // 511 samples of hold-off, 512 looked at in vain, the forced one, then 511 more: 1535 in all.
    // Counting from 0, the forced sample is number 1023.
    EXPECT_EQ(511 + 513 + 511, n);
    std::vector<float> f = e.frame();
    ASSERT_EQ(2049u, f.size());
    EXPECT_EQ(0.0f, f[2048]);
    // Channel 1 starts at index 1024, so this is its position 512. The fraction is the last float,
    // at 2048.
    EXPECT_EQ(float(511 + 512), f[1024 + 512]) << "the forced sample";
    long m = 0;
    // n runs on so that channel 1 keeps counting, while m counts this frame alone: 50 + 513 + 511
    // = 1074.
    for (; m < 5000 && e.q->count() == 0; m++, n++) {
        s[1] = float(n);
        e.feed(s);
    }
    EXPECT_EQ(50 + 513 + 511, m);
}

TEST(OscopeGuts, RatesAndDecimationSetTheHoldOff)
{
    // The update rate is held between 0.1 and the sample rate, so 0.05 becomes 0.1 and 5000
    // becomes 1000. A decimation below 1 becomes 1. The setters still return true for such values.
    struct Case {
        double sr, ur;
        int dec;
        double want_ur;
        int want_dec;
    } cases[] = {
        {1000, 0.05, 1, 0.1, 1}, {1000, 5000, 1, 1000, 1}, {1000, 20, 0, 20, 1},
        {1000, 20, -3, 20, 1},   {48000, 7, 3, 7, 3},      {8000, 30, 2, 30, 2},
        {1000, 3, 1, 3, 1},      {44100, 25, 4, 25, 4},
    };
    std::string args = "scope_holdoff";
    for (const Case& c : cases)
        args += " " + std::to_string(c.sr) + ":" + std::to_string(c.want_ur) + ":" +
                std::to_string(c.want_dec);
    // substr(14) drops the 13 letters of the leading word and the space after it, leaving only the
    // rate triples for the script.
    sxtest::run_oracle("scope.py", "holdoff " + sxtest::test_tag() + " " + args.substr(14));
    std::vector<int64_t> want = sxtest::read_vector<int64_t>(sxtest::test_tag() + ".holdoff");
    ASSERT_EQ(std::size(cases), want.size());
    for (size_t k = 0; k < std::size(cases); k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        engine e(c.sr);
        EXPECT_TRUE(e.guts.set_update_rate(c.ur));
        EXPECT_TRUE(e.guts.set_decimation_count(c.dec));
        EXPECT_EQ(c.want_ur, e.guts.update_rate());
        EXPECT_EQ(c.want_dec, e.guts.get_decimation_count());
        if (want[k] < 20000) {
            long period = holdoff_length(e) + 512;
            // period counts fed samples, of which one in want_dec is taken. For 44100, 25 and 4
            // the hold-off is 441, so a period is (441 + 512) * 4 = 3812 samples, and 3812 / 4 =
            // 953 = 441 + 512.
            EXPECT_EQ(want[k] + 512, period / c.want_dec);
        }
    }
    engine e(1000);
    e.guts.set_update_rate(0.05);
    // The rate was raised to 0.1, so the hold-off is 1000 / 0.1 = 10000 and not 20000.
    EXPECT_EQ(10000, holdoff_length(e));
    e.guts.set_update_rate(5000);
    EXPECT_EQ(1000, e.guts.update_rate());
}

TEST(OscopeGuts, DecimationTakesEveryFourthSample)
{
    engine e(1000);
    e.guts.set_num_channels(2);
    e.guts.set_decimation_count(4);
    e.guts.set_trigger_mode(SX_TRIGGER_FREE_RUN);
    std::vector<float> s(2, 0.0f);
    long n = 0;
    // The second frame: by then the whole window holds taken samples.
    for (; n < 20000 && e.q->count() < 2; n++) {
        s[1] = float(n);
        e.feed(s);
    }
    e.frame();
    std::vector<float> f = e.frame();
    ASSERT_EQ(2049u, f.size());
    // Channel 1 holds sample numbers, so neighbours in the frame must differ by exactly the
    // decimation of 4.
    for (int k = 1; k < 1024; k++)
        ASSERT_EQ(4.0f, f[size_t(1024 + k)] - f[size_t(1024 + k - 1)]);
    EXPECT_EQ(0.0f, std::fmod(f[2047], 4.0f)) << "the first call is taken";
}

TEST(OscopeGuts, TriggerTable)
{
    // The sample nearer to the crossing ends up at frame position 511, and the fraction leads from
    // there to the crossing. From 0 to 1 the level 0.5 lies halfway; the earlier sample wins the
    // tie, so the fraction is 0.5 and 511 samples follow the later one. From 0 to 0.6 the later
    // sample is nearer: the fraction is 0.5 / 0.6 - 1 = -0.167 and 512 follow. Starting at the
    // level is no crossing, but reaching it exactly is.
    struct Case {
        float prev, now;
        sx_trigger_slope slope;
        bool triggers;
        float fraction;
        long after; // samples after the trigger until the frame
    } cases[] = {
        {0.0f, 1.0f, SX_TRIGGER_SLOPE_POSITIVE, true, 0.5f, 511},
        {0.0f, 0.6f, SX_TRIGGER_SLOPE_POSITIVE, true, float(0.5 / 0.6 - 1.0), 512},
        {0.5f, 1.0f, SX_TRIGGER_SLOPE_POSITIVE, false, 0, 0},
        {0.4f, 0.5f, SX_TRIGGER_SLOPE_POSITIVE, true, 0.0f, 512},
        {1.0f, 0.0f, SX_TRIGGER_SLOPE_NEGATIVE, true, 0.5f, 511},
        {0.0f, 1.0f, SX_TRIGGER_SLOPE_NEGATIVE, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prev) + " -> " + std::to_string(c.now));
        engine e(1000);
        // Normal mode never forces a trigger, so a case without a crossing brings no frame at all.
        // Auto mode would send one after 512 samples.
        e.guts.set_trigger_mode(SX_TRIGGER_NORMAL);
        e.guts.set_trigger_slope(c.slope);
        e.guts.set_trigger_level(100); // no trigger while the history fills
        e.feed({c.prev}, 5);
        e.guts.set_trigger_level(0.5);
        // This sixth sample can already trigger, so the first hold-off of 511 samples does not
        // outlast the setters above.
        e.feed({c.now});
        long after = e.until_frame({c.now}, 2000);
        if (!c.triggers) {
            EXPECT_EQ(-1, after);
            continue;
        }
        EXPECT_EQ(c.after, after);
        std::vector<float> f = e.frame();
        ASSERT_EQ(1025u, f.size());
        EXPECT_NEAR(c.fraction, f[1024], 1e-6);
    }
}

TEST(OscopeGuts, StripChartLaysOutTheLongHistory)
{
    engine e(1000, 1);
    e.guts.set_trigger_mode(SX_TRIGGER_STRIPCHART);
    EXPECT_EQ(8192, e.guts.get_samples_per_output_record());
    for (int v = 1; v < 10000; v++)
        e.feed({float(v)});
    // The queue holds one record and an older one occupies it. Without the flush the record for
    // sample 10000 would be dropped.
    e.q->flush();
    e.feed({10000.0f});
    std::vector<float> f = e.frame();
    ASSERT_EQ(8193u, f.size());
    // The newest sample stands last, and the others run backwards from the front: f[0] is 9999 and
    // f[8190] is 10000 - 8191 = 1809.
    for (int k = 0; k < 8191; k++)
        ASSERT_EQ(float(10000 - (k + 1)), f[size_t(k)]) << k;
    EXPECT_EQ(10000.0f, f[8191]);
    EXPECT_EQ(0.0f, f[8192]);
    e.guts.set_trigger_mode(SX_TRIGGER_NORMAL);
    EXPECT_EQ(1024, e.guts.get_samples_per_output_record());
}

TEST(OscopeGuts, RefusalsAndFullQueue)
{
    engine e(1000, 1);
    EXPECT_TRUE(e.guts.set_num_channels(2));
    // One to eight channels are accepted, and a trigger channel must be below the channel count. A
    // refused call leaves the earlier setting in place, as the getters show.
    EXPECT_FALSE(e.guts.set_num_channels(9));
    EXPECT_FALSE(e.guts.set_num_channels(0));
    EXPECT_EQ(2, e.guts.num_channels());
    EXPECT_FALSE(e.guts.set_trigger_channel(2));
    EXPECT_TRUE(e.guts.set_trigger_channel(1));
    EXPECT_EQ(1, e.guts.get_trigger_channel());
    e.guts.set_trigger_mode(SX_TRIGGER_FREE_RUN);
    // 20000 samples cover many free-run periods, but the queue has room for one frame, and the
    // engine goes on without waiting.
    e.feed({0, 0}, 20000);
    EXPECT_EQ(1u, e.q->count()) << "later frames dropped";
    sx_message_sptr m = e.q->delete_head();
    EXPECT_EQ(2.0, m->param1());
    EXPECT_EQ(1024.0, m->param2());
    // Two channels of 1024 samples and the fraction make 2049 floats.
    EXPECT_EQ(2049u * 4, m->length());
}

TEST(OscopeSink, ChannelsFollowTheInputsAndMissingOnesReadZero)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink = sx_make_oscope_sink_f(1000, q);
    EXPECT_FALSE(sink->check_topology(9, 0));
    EXPECT_TRUE(sink->check_topology(1, 0));
    sx_top_block_sptr tb = sx_make_top_block("scope");
    // Inputs 0 to 7 can be connected; the ninth is refused when it is connected and not later at
    // the start of the graph.
    for (int k = 0; k < 8; k++)
        tb->connect(sx_make_vector_source_f({1.0f}, true, 1), 0, sink, k);
    EXPECT_THROW(tb->connect(sx_make_vector_source_f({1.0f}, true, 1), 0, sink, 8),
                 std::invalid_argument);

    // Three channels with one input: the others read 0.0.
    sx_oscope_sink_f_sptr one = sx_make_oscope_sink_f(1000, q);
    ASSERT_TRUE(one->set_num_channels(3));
    one->set_trigger_mode(SX_TRIGGER_FREE_RUN);
    std::vector<float> x(2000, 0.75f);
    sxtest::work_from(*one, x);
    sx_message_sptr m = q->delete_head_nowait();
    ASSERT_TRUE(m);
    const float* p = reinterpret_cast<const float*>(m->payload());
    // Early positions of a first frame may be older than the first sample fed, so each channel is
    // checked at its last position: 1023, 2047 and 3071.
    EXPECT_EQ(0.75f, p[1023]);
    EXPECT_EQ(0.0f, p[1024 + 1023]);
    EXPECT_EQ(0.0f, p[2048 + 1023]);
}

// Sines of many levels, slopes and phases through a graph: numpy.interp at
// 511 + fraction of every normal-mode frame gives the level, on the slope.
TEST_P(ScopeGraph, TriggerPositionInterpolatesToTheLevel)
{
    std::vector<float> records;
    int nframes = 0;
    // All levels lie inside the sine's range of -1 to 1, so each is crossed in both directions
    // once per period of about 81 samples.
    for (double level : {-0.7, -0.2, 0.0, 0.33, 0.9}) {
        for (int slope : {0, 1}) {
            for (double phase : {0.0, 1.3, 2.9}) {
                std::vector<float> x(20000);
                for (size_t i = 0; i < x.size(); i++)
                    x[i] = float(std::sin(2 * M_PI * 0.0123 * double(i) + phase));
                sx_msg_queue_sptr q = sx_make_msg_queue(0);
                auto sink = sx_make_oscope_sink_f(8000, q);
                sink->set_trigger_mode(SX_TRIGGER_NORMAL);
                sink->set_trigger_slope(slope);
                sink->set_trigger_level(level);
                sx_top_block_sptr tb = sx_make_top_block("scope_graph");
                tb->connect(sx_make_vector_source_f(x, false, 1), 0, sink, 0);
                // At most 7 items per call cut the input into small pieces, so hold-off, search
                // and collection have to carry over from one call to the next.
                tb->run(7);
                while (sx_message_sptr m = q->delete_head_nowait()) {
                    ASSERT_EQ(1025u * 4, m->length());
                    // Each record in the file is level, slope and the 1025 floats of the frame,
                    // 1027 floats in all. The check below uses the same stride to find the slope
                    // again.
                    records.push_back(float(level));
                    records.push_back(float(slope));
                    const float* p = reinterpret_cast<const float*>(m->payload());
                    records.insert(records.end(), p, p + 1025);
                    nframes++;
                }
            }
        }
    }
    // Without a minimum number of frames the loop below could pass without checking anything.
    ASSERT_GT(nframes, 100);
    const std::string name = sxtest::test_tag();
    sxtest::write_vector(name + ".frames", records);
    sxtest::run_oracle("scope.py", "frames " + name);
    std::vector<double> check = sxtest::read_vector<double>(name + ".check");
    ASSERT_EQ(size_t(2 * nframes), check.size());
    // The script returns two doubles per frame: how far the interpolated value is from the level,
    // and the direction of the signal there, 1 for rising and -1 for falling. Slope 0 asks for
    // rising.
    for (int k = 0; k < nframes; k++) {
        EXPECT_NEAR(0.0, check[size_t(2 * k)], 1e-5) << "frame " << k;
        const float slope = records[size_t(k) * 1027 + 1];
        EXPECT_EQ(slope == 0 ? 1.0 : -1.0, check[size_t(2 * k + 1)]) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ScopeGraph, testing::Values("TPB", "STS"));

// Settings changed from another thread while the graph runs: every frame
// whole.
TEST(OscopeSink, LiveSettersKeepFramesWhole)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink = sx_make_oscope_sink_f(8000, q);
    std::vector<float> x(400000);
    for (size_t i = 0; i < x.size(); i++)
        x[i] = float(std::sin(0.05 * double(i)));
    sx_top_block_sptr tb = sx_make_top_block("scope_live");
    tb->connect(sx_make_vector_source_f(x, false, 1), 0, sink, 0);
    tb->connect(sx_make_vector_source_f(x, false, 1), 0, sink, 1);
    std::atomic<bool> done(false);
    std::thread display([&] {
        // The settings repeat with different periods, so the graph meets many combinations. The
        // modes include the strip chart, whose records are longer.
        for (int k = 0; !done.load(); k++) {
            sink->set_trigger_mode(k % 4);
            sink->set_trigger_level(0.1 * (k % 7));
            sink->set_trigger_slope(k % 2);
            sink->set_update_rate(10 + k % 50);
            sink->set_decimation_count(1 + k % 3);
            sink->set_trigger_channel(k % 2);
            (void)sink->get_samples_per_output_record();
            (void)sink->get_trigger_level();
            if (k % 5 == 0)
                sink->set_trigger_level_auto();
            while (sx_message_sptr m = q->delete_head_nowait()) {
                // The size is taken from the record and not from the sink, whose mode may have
                // changed since the record was sent.
                const size_t n = size_t(m->param2());
                EXPECT_EQ(2.0, m->param1());
                EXPECT_TRUE(n == 1024 || n == 8192);
                // Two channels and the fraction: (2 * 1024 + 1) * 4 = 8196 bytes, or 65540 for the
                // strip chart.
                EXPECT_EQ((2 * n + 1) * 4, m->length());
            }
        }
    });
    tb->run(512);
    // Set only after the run has ended, so the settings keep changing until the last sample. The
    // join then ends the thread before the sink and queue it refers to go away.
    done = true;
    display.join();
}
