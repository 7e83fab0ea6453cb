/*
 * Checks the histogram sink by handing it frames of floats and reading back the records it puts on
 * a message queue. A record carries the rounded lower and upper bound as its two parameters and
 * the share of samples in each bin as its payload. Most tests call the sink's work directly
 * through work_from, so each knows exactly which sample completes a frame; the last one runs a
 * whole graph with a second thread. Expected values come from small hand-worked frames or from an
 * oracle script, which exchanges files with the test under names built from the test tag.
 */
#include "io_test_support.h"

#include <sx_histo_sink_f.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <limits>
#include <random>
#include <thread>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The message length is in bytes, hence the division by 4. The floats are copied, so the result
// stays valid after the message is gone.
std::vector<float> payload(const sx_message_sptr& m)
{
    const float* p = reinterpret_cast<const float*>(m->payload());
    return std::vector<float>(p, p + m->length() / 4);
}

} // namespace

TEST(HistoSink, CleanNumbers)
{
    // Results are 1, 2 or 5 times a power of ten, with the sign kept. Between 2 and 5 the switch
    // lies between 3.4, which goes down to 2, and 3.6, which goes up to 5; 7.5, halfway between 5
    // and 10, goes up.
    struct Case {
        float x, want;
    } cases[] = {{0.73f, 0.5f}, {-0.73f, -0.5f}, {3.4f, 2.0f}, {3.6f, 5.0f}, {7.5f, 10.0f},
                 {1.0f, 1.0f},  {10.0f, 10.0f},  {0.1f, 0.1f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(c.want, sx_histo_sink_f::get_clean_num(c.x)) << c.x;

    // The fixed seed gives the same inputs on every run. Magnitudes stay at or below 10 * 10^20,
    // far inside the range of a float, so no input is infinite.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> mant(-10.0f, 10.0f);
    std::uniform_int_distribution<int> expo(-20, 20);
    std::vector<float> x(100000);
    for (float& v : x)
        v = mant(gen) * std::pow(10.0f, float(expo(gen)));
    const std::string name = sxtest::test_tag();
    sxtest::write_vector(name + ".x", x);
    sxtest::run_oracle("histo.py", "clean " + name);
    std::vector<float> want = sxtest::read_vector<float>(name + ".clean");
    ASSERT_EQ(x.size(), want.size());
    // ASSERT stops at the first mismatch; EXPECT could print up to 100000 failures.
    for (size_t i = 0; i < x.size(); i++)
        ASSERT_EQ(want[i], sx_histo_sink_f::get_clean_num(x[i])) << "x = " << x[i];
}

TEST(HistoSink, BinsMatchNumpy)
{
    std::mt19937 gen(9);
    struct Case {
        unsigned nbins, frame;
        float lo, hi;
    } cases[] = {{11, 1000, -1, 1},
                 {7, 333, 0.01f, 3.7f},
                 {64, 5000, -250, 90},
                 {2, 10, 1, 2},
                 {1, 50, -3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nbins) + " bins");
        std::uniform_real_distribution<float> u(c.lo, c.hi);
        std::vector<float> frame(c.frame);
        for (float& v : frame)
            v = u(gen);
        // A limit of 0 makes the queue unbounded, so no record is lost or waited for.
        sx_msg_queue_sptr q = sx_make_msg_queue(0);
        auto sink = sx_make_histo_sink_f(q);
        sink->set_num_bins(c.nbins);
        sink->set_frame_size(c.frame);
        // The input is exactly one frame long, so this single call completes one record.
        sxtest::work_from(*sink, frame);
        const std::string name = sxtest::test_tag() + "." + std::to_string(c.nbins);
        sxtest::write_vector(name + ".frame", frame);
        sxtest::run_oracle("histo.py", "bins " + name + " " + std::to_string(c.nbins));
        std::vector<float> want = sxtest::read_vector<float>(name + ".bins");
        sx_message_sptr m = q->delete_head_nowait();
        ASSERT_TRUE(m);
        // The oracle's file starts with the two bounds, followed by one value per bin. The
        // comparison is exact, without a tolerance.
        EXPECT_EQ(double(want[0]), m->param1());
        EXPECT_EQ(double(want[1]), m->param2());
        EXPECT_EQ(std::vector<float>(want.begin() + 2, want.end()), payload(m));
    }
}

TEST(HistoSink, FramesAndRecords)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink = sx_make_histo_sink_f(q);
    EXPECT_EQ(11u, sink->get_num_bins());
    EXPECT_EQ(1000u, sink->get_frame_size());

    sink->set_frame_size(4);
    sxtest::work_from(*sink, std::vector<float>{1, 2, 3, 10});
    sx_message_sptr m = q->delete_head_nowait();
    ASSERT_TRUE(m);
    EXPECT_EQ(0, m->code());
    EXPECT_EQ(1.0, m->param1());
    EXPECT_EQ(10.0, m->param2());
    std::vector<float> want(11, 0.0f);
    // With bounds 1 and 10, the samples 1, 2, 3 and 10 fall in bins 0, 1, 2 and 10. The highest
    // sample belongs to the last bin and not to one past it, and each sample is 1/4 of the frame.
    want[0] = want[1] = want[2] = want[10] = 0.25f;
    EXPECT_EQ(want, payload(m));

    // Equal bounds, or bounds that clean to one number: no record.
    sxtest::work_from(*sink, std::vector<float>{0, 0, 0, 0});
    // The lowest sample 7.5 and the highest 9.0 both clean to 10, which leaves no width to divide
    // into bins.
    sxtest::work_from(*sink, std::vector<float>{7.5f, 9.0f, 8.0f, 9.0f});
    EXPECT_EQ(0u, q->count());

    // 2500 samples in frames of 1000: two records, 500 kept.
    sink->set_frame_size(1000);
    std::vector<float> ramp(2500);
    // Each full frame runs from 0 to 9.99, so its bounds differ and it yields a record.
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = float(i % 1000) / 100.0f;
    sxtest::work_from(*sink, ramp);
    EXPECT_EQ(2u, q->count());
    q->flush();
    // 500 kept samples and these 499 make 999, one short of a frame. The single 5.0 below
    // completes it.
    sxtest::work_from(*sink, std::vector<float>(499, 1.0f));
    EXPECT_EQ(0u, q->count());
    sxtest::work_from(*sink, std::vector<float>(1, 5.0f));
    EXPECT_EQ(1u, q->count()) << "the 500 kept samples count";
    q->flush();

    // A new frame size discards the samples collected so far.
    sxtest::work_from(*sink, std::vector<float>(50, 2.0f));
    sink->set_frame_size(100);
    // If the 50 old samples had survived, these 60 would bring the total to 110 and a record would
    // already be waiting.
    sxtest::work_from(*sink, std::vector<float>(60, 3.0f));
    EXPECT_EQ(0u, q->count());
    sxtest::work_from(*sink, std::vector<float>(40, 7.0f));
    ASSERT_EQ(1u, q->count());
    m = q->delete_head();
    EXPECT_EQ(2.0, m->param1()) << "3.0 cleans to 2";

    // One bin takes everything.
    sink->set_num_bins(1);
    sink->set_frame_size(5);
    // The lowest sample, -3, cleans to -2 and so lies outside the rounded bounds. It must still be
    // counted, or the only bin would hold less than 1.
    sxtest::work_from(*sink, std::vector<float>{-3, -1, 0, 2, 4});
    m = q->delete_head_nowait();
    ASSERT_TRUE(m);
    EXPECT_EQ(std::vector<float>{1.0f}, payload(m));
}

// NaNs and infinities count in no bin and leave the bounds to the finite
// samples; later frames go on as before, with nothing on stderr.
TEST(HistoSink, NonFiniteSamplesCountInNoBin)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink = sx_make_histo_sink_f(q);
    sink->set_frame_size(4);
    CaptureStderr();
    sxtest::work_from(*sink, std::vector<float>{1, nan, 10, inf});
    sxtest::work_from(*sink, std::vector<float>{-inf, nan, inf, nan});
    sxtest::work_from(*sink, std::vector<float>{1, 2, 3, 10});
    EXPECT_EQ("", GetCapturedStderr());
    ASSERT_EQ(2u, q->count()) << "no record for a frame without finite samples";
    sx_message_sptr m = q->delete_head();
    EXPECT_EQ(1.0, m->param1());
    EXPECT_EQ(10.0, m->param2());
    std::vector<float> want(11, 0.0f);
    // Shares are taken of the whole frame size and not of the finite samples: 1 and 10 count 1/4
    // each, so this payload adds up to 0.5.
    want[0] = want[10] = 0.25f;
    EXPECT_EQ(want, payload(m));
    m = q->delete_head();
    want[1] = want[2] = 0.25f;
    EXPECT_EQ(want, payload(m));
}

TEST(HistoSink, FullQueueKeepsTheFirstRecord)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(1);
    auto sink = sx_make_histo_sink_f(q);
    sink->set_frame_size(4);
    sxtest::work_from(*sink, std::vector<float>{1, 2, 3, 10});
    // Two more complete frames, with upper bounds 20 and 50, meet a queue that is already full.
    // The calls return without waiting, and the record that survives is the one with bound 10.
    sxtest::work_from(*sink, std::vector<float>{1, 2, 3, 20, 1, 2, 3, 50});
    ASSERT_EQ(1u, q->count());
    EXPECT_EQ(10.0, q->delete_head()->param2());
}

TEST(HistoSink, ZeroSizesAreRefusedAndChangeNothing)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink = sx_make_histo_sink_f(q);
    sink->set_frame_size(4);
    // Half a frame is in progress when the refused calls come, so the two samples fed afterwards
    // complete it only if nothing was reset.
    sxtest::work_from(*sink, std::vector<float>{1, 2});
    EXPECT_EQ("sx_histo_sink_f: num_bins must be at least 1",
              sxtest::error_text<std::invalid_argument>([&] { sink->set_num_bins(0); }));
    EXPECT_EQ("sx_histo_sink_f: frame_size must be at least 1",
              sxtest::error_text<std::invalid_argument>([&] { sink->set_frame_size(0); }));
    EXPECT_EQ(11u, sink->get_num_bins());
    EXPECT_EQ(4u, sink->get_frame_size());
    sxtest::work_from(*sink, std::vector<float>{3, 10});
    EXPECT_EQ(1u, q->count()) << "the frame in progress was kept";
}

// Setters and getters from another thread while the graph runs: every
// record whole (ThreadSanitizer checks the rest).
TEST(HistoSink, LiveSettersKeepRecordsWhole)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink = sx_make_histo_sink_f(q);
    std::vector<float> x(300000);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(-5, 5);
    for (float& v : x)
        v = u(gen);
    sx_top_block_sptr tb = sx_make_top_block("histo_live");
    tb->connect(sx_make_vector_source_f(x, false, 1), 0, sink, 0);
    std::atomic<bool> done(false);
    std::thread display([&] {
        for (unsigned k = 0; !done.load(); k++) {
            // Bins cycle through 1 to 40 and frame sizes through 50 to 549, so the shape of a
            // record keeps changing while samples flow.
            sink->set_num_bins(1 + k % 40);
            sink->set_frame_size(50 + k % 500);
            (void)sink->get_num_bins();
            (void)sink->get_frame_size();
            while (sx_message_sptr m = q->delete_head_nowait()) {
                float sum = 0;
                for (float v : payload(m))
                    sum += v;
                // The tolerance covers the rounding of adding up to 40 float shares. A record
                // whose counts and bin number came from different settings would miss the sum.
                EXPECT_NEAR(1.0f, sum, 1e-4f);
                EXPECT_LT(m->param1(), m->param2());
            }
            std::this_thread::yield();
        }
    });
    tb->run(256);
    // The flag is set only once the graph has ended, so setters run for its whole life. The join
    // must come before the locals that the thread uses by reference go away.
    done = true;
    display.join();
}
