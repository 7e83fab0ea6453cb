/*
 * Drives the averaging probes and the RMS blocks through direct work() calls with hand-computed
 * results, then runs them in live graphs. The direct tests mostly pass their input through
 * run_probe and read the running state back with power(), density() or above_threshold(). A block
 * keeps its average from one work() call to the next, so successive calls on one object build on
 * each other and their order matters. The last test feeds the blocks from sources cut off by
 * heads, and calls setters and getters from the test thread while samples flow.
 */
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_probe_avg_mag_sqrd.h>
#include <sx_probe_density_b.h>
#include <sx_rms.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Makes one work() call over the whole input and returns the output buffer. A block with no output
// stream gets an empty outs list, so the result then holds only the fill value and callers ignore
// it.
template <typename B, typename T>
std::vector<float> run_probe(const B& block, const std::vector<T>& in, bool has_output)
{
    // A mean square or its root is never negative, so an item the block left unwritten shows up in
    // the comparison.
    std::vector<float> out(in.size(), -1.0f);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs;
    if (has_output)
        outs.push_back(out.data());
    EXPECT_EQ(int(in.size()), block->work(int(in.size()), ins, outs));
    return out;
}

// Passes only if fn throws std::out_of_range with exactly this text, trailing newline included. An
// exception of another type is not caught here and propagates to the test.
template <typename F> void expect_alpha_error(F fn)
{
    try {
        fn();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("Alpha must be in [0, 1]\n", e.what());
    }
}

} // namespace

TEST(ProbeAvgMagSqrd, NamesAndSignatures)
{
    EXPECT_EQ("probe_avg_mag_sqrd_cf", sx_make_probe_avg_mag_sqrd_cf(0, 0.5)->name());
    EXPECT_EQ("probe_avg_mag_sqrd_c", sx_make_probe_avg_mag_sqrd_c(0, 0.5)->name());
    EXPECT_EQ("probe_avg_mag_sqrd_f", sx_make_probe_avg_mag_sqrd_f(0, 0.5)->name());
    EXPECT_EQ(8, sx_make_probe_avg_mag_sqrd_c(0, 0.5)->input_signature()->sizeof_stream_item(0));
    EXPECT_EQ(0, sx_make_probe_avg_mag_sqrd_f(0, 0.5)->output_signature()->max_stream_count());
    EXPECT_EQ(4, sx_make_probe_avg_mag_sqrd_cf(0, 0.5)->output_signature()->sizeof_stream_item(0));
}

TEST(ProbeAvgMagSqrd, OutputIsAverageBeforeEachItem)
{
    // Each item has squared magnitude 4, so the average goes 0, then 0.5 * 4 + 0.5 * 0 = 2, then
    // 0.5 * 4 + 0.5 * 2 = 3. The output lags by one item and shows 0 and 2, while power() already
    // gives 3.
    auto p = sx_make_probe_avg_mag_sqrd_cf(0, 0.5);
    EXPECT_EQ(0.0, p->power());
    EXPECT_FALSE(p->above_threshold());
    EXPECT_EQ((std::vector<float>{0, 2}), run_probe(p, std::vector<sx_complex>(2, {2, 0}), true));
    EXPECT_EQ(3.0, p->power());
    EXPECT_TRUE(p->above_threshold()); // 3 >= 10^0

    // Alpha 1 keeps no history, so the average is the last squared magnitude: 25, 1, 4. A
    // threshold of 100 dB is 10^10, far above that.
    auto one = sx_make_probe_avg_mag_sqrd_cf(100, 1.0);
    EXPECT_EQ((std::vector<float>{0, 25, 1}),
              run_probe(one, std::vector<sx_complex>{{3, 4}, {1, 0}, {0, 2}}, true));
    EXPECT_EQ(4.0, one->power());
    EXPECT_FALSE(one->above_threshold());

    // Alpha 0 ignores the input and the average stays 0. Even -300 dB is 1e-30, still more than 0,
    // so the flag stays false.
    auto zero = sx_make_probe_avg_mag_sqrd_c(-300, 0.0);
    run_probe(zero, std::vector<sx_complex>(5, {7, 7}), false);
    EXPECT_EQ(0.0, zero->power());
    EXPECT_FALSE(zero->above_threshold());
}

TEST(ProbeAvgMagSqrd, ThresholdInDecibelsComparedAtOrAbove)
{
    auto p = sx_make_probe_avg_mag_sqrd_f(0, 1.0);
    // 20 dB stands for a power of 100, which the input 10 meets exactly; equality counts as above.
    p->set_threshold(20);
    EXPECT_NEAR(20.0, p->threshold(), 1e-12);
    EXPECT_FALSE(p->above_threshold());
    run_probe(p, std::vector<float>{10.0f}, false);
    EXPECT_EQ(100.0, p->power());
    EXPECT_TRUE(p->above_threshold());
    run_probe(p, std::vector<float>{-3.0f}, false);
    EXPECT_EQ(9.0, p->power());
    EXPECT_FALSE(p->above_threshold());
    // An empty call re-evaluates the flag against the new threshold.
    p->set_threshold(5);
    run_probe(p, std::vector<float>{}, false);
    // 5 dB is about 3.16, so the unchanged average of 9 now lies above the threshold.
    EXPECT_TRUE(p->above_threshold());
    // NaN average clears the flag.
    run_probe(p, std::vector<float>{std::numeric_limits<float>::quiet_NaN()}, false);
    EXPECT_FALSE(p->above_threshold());
}

TEST(ProbeAvgMagSqrd, AlphaRangeAndChangeKeepsAverage)
{
    expect_alpha_error([] { sx_make_probe_avg_mag_sqrd_cf(0, -0.1); });
    expect_alpha_error([] { sx_make_probe_avg_mag_sqrd_f(0, 1.5); });
    auto p = sx_make_probe_avg_mag_sqrd_f(0, 1.0);
    run_probe(p, std::vector<float>{2.0f}, false);
    EXPECT_EQ(4.0, p->power());
    expect_alpha_error([&] { p->set_alpha(1.5); });
    // A new alpha alters only the weights; the stored average of 4 is carried into the next item.
    p->set_alpha(0.25);
    run_probe(p, std::vector<float>{0.0f}, false);
    EXPECT_EQ(3.0, p->power()); // 0.25 * 0 + 0.75 * 4
    // Both ends of the range are valid, so neither call may throw.
    p->set_alpha(0);
    p->set_alpha(1);
}

TEST(Rms, FloatAndComplexLevels)
{
    auto one = sx_make_rms_ff(1.0);
    EXPECT_EQ("rms_ff", one->name());
    // The square of 1e20 is 1e40, beyond the float maximum of about 3.4e38, so the result is
    // infinity rather than 1e20.
    EXPECT_EQ((std::vector<float>{3, 3, std::numeric_limits<float>::infinity()}),
              run_probe(one, std::vector<float>{3, -3, 1e20f}, true));

    auto half = sx_make_rms_ff(0.5);
    auto out = run_probe(half, std::vector<float>(4, 2.0f), true);
    // Mean squares after each item of square 4 with alpha 0.5: 2, 3, 3.5, 3.75. Unlike the probe's
    // output, this one already includes the current item.
    const double ms[] = {2.0, 3.0, 3.5, 3.75};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(float(std::sqrt(ms[i])), out[size_t(i)]);

    auto zero = sx_make_rms_ff(0.0);
    EXPECT_EQ(std::vector<float>(3, 0.0f), run_probe(zero, std::vector<float>{5, 6, 7}, true));

    auto c = sx_make_rms_cf(1.0);
    EXPECT_EQ("rms_cf", c->name());
    EXPECT_EQ((std::vector<float>{5}), run_probe(c, std::vector<sx_complex>{{3, 4}}, true));
}

TEST(Rms, AlphaRangeAndChangeKeepsMeanSquare)
{
    expect_alpha_error([] { sx_make_rms_ff(2.0); });
    expect_alpha_error([] { sx_make_rms_cf(-0.1); });
    auto r = sx_make_rms_ff(1.0);
    run_probe(r, std::vector<float>{4}, true);
    expect_alpha_error([&] { r->set_alpha(1.5); });
    expect_alpha_error([&] { r->set_alpha(-0.1); });
    // alpha still 1: the output follows the input alone.
    EXPECT_EQ((std::vector<float>{2}), run_probe(r, std::vector<float>{2}, true));
    // Alpha 0 freezes the mean square at 4, left by the previous call, so the input 9 still gives
    // 2.
    r->set_alpha(0);
    EXPECT_EQ((std::vector<float>{2}), run_probe(r, std::vector<float>{9}, true));
    r->set_alpha(1);
}

TEST(ProbeDensity, RunningDensityOfByteValues)
{
    // The density starts at 1, not 0. With alpha 0.5 the bytes 0, 0, 1 take it to 0.5, 0.25 and
    // 0.5 * 1 + 0.5 * 0.25 = 0.625; the last two go in one call that continues from the first.
    auto p = sx_make_probe_density_b(0.5);
    EXPECT_EQ("density_b", p->name());
    EXPECT_EQ(1.0, p->density());
    std::vector<unsigned char> in{0, 0, 1};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs;
    EXPECT_EQ(1, p->work(1, ins, outs));
    EXPECT_EQ(0.5, p->density());
    ins[0] = in.data() + 1;
    EXPECT_EQ(2, p->work(2, ins, outs));
    EXPECT_EQ(0.625, p->density());

    auto q = sx_make_probe_density_b(1.0);
    std::vector<unsigned char> three{3};
    ins[0] = three.data();
    q->work(1, ins, outs);
    // The byte's value itself is averaged, not whether it is nonzero, so a density can exceed 1.
    EXPECT_EQ(3.0, q->density());
    q->set_alpha(2); // accepted: no range test
    q->set_alpha(0);
    q->work(1, ins, outs);
    EXPECT_EQ(3.0, q->density());
}

// The readers and setters are called from the application thread while the
// graph runs; under ThreadSanitizer this shows any unguarded sharing.
TEST(Probes, ReadoutsAndSettersWhileTheGraphRuns)
{
    for (const char* sched : {"STS", "TPB"}) {
        setenv("SX_SCHEDULER", sched, 1);
        auto tb = sx_make_top_block("top");
        std::vector<float> data(1000);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = float(i % 10);
        std::vector<sx_complex> cdata(data.begin(), data.end());
        std::vector<unsigned char> bits(1000);
        for (size_t i = 0; i < bits.size(); i++)
            bits[i] = (i % 3) == 0;

        auto fsrc = sx_make_vector_source_f(data, true, 1);
        auto csrc = sx_make_vector_source_c(cdata, true, 1);
        auto bsrc = sx_make_vector_source_b(bits, true, 1);
        // The sources loop over their 1000 items, so the heads are what ends the run, after 200
        // passes; without them wait() would not return.
        auto fhead = sx_make_head(sizeof(float), 200000);
        auto chead = sx_make_head(sizeof(sx_complex), 200000);
        auto bhead = sx_make_head(1, 200000);
        auto pf = sx_make_probe_avg_mag_sqrd_f(10, 0.01);
        auto pcf = sx_make_probe_avg_mag_sqrd_cf(10, 0.01);
        auto rms = sx_make_rms_ff(0.01);
        auto dens = sx_make_probe_density_b(0.01);
        auto sink1 = sx_make_null_sink(sizeof(float));
        auto sink2 = sx_make_null_sink(sizeof(float));
        // One head feeds both the probe and the RMS block. Blocks with an output stream end in a
        // null sink, while pf and dens have none to connect.
        tb->connect(fsrc, 0, fhead, 0);
        tb->connect(fhead, 0, pf, 0);
        tb->connect(fhead, 0, rms, 0);
        tb->connect(rms, 0, sink1, 0);
        tb->connect(csrc, 0, chead, 0);
        tb->connect(chead, 0, pcf, 0);
        tb->connect(pcf, 0, sink2, 0);
        tb->connect(bsrc, 0, bhead, 0);
        tb->connect(bhead, 0, dens, 0);

        tb->start();
        double sum = 0;
        for (int i = 0; i < 2000; i++) {
            // Both alphas average over roughly 50 to 100 items, so the starting value is long
            // forgotten after 200000 items whichever was set last.
            pf->set_alpha((i % 2) ? 0.01 : 0.02);
            pcf->set_threshold(double(i % 30));
            rms->set_alpha((i % 2) ? 0.01 : 0.02);
            dens->set_alpha((i % 2) ? 0.01 : 0.02);
            sum += pf->power() + pcf->power() + pcf->threshold() + dens->density();
            sum += pf->above_threshold() ? 1 : 0;
            if (i % 100 == 0)
                boost::this_thread::yield();
        }
        // The final readings are taken only after wait(), when no more samples are being
        // processed.
        tb->wait();
        unsetenv("SX_SCHEDULER");
        EXPECT_TRUE(std::isfinite(sum));
        // Mean of (i % 10)^2 is 28.5; the average settles around it.
        EXPECT_NEAR(28.5, pf->power(), 15.0) << sched;
        EXPECT_NEAR(28.5, pcf->power(), 15.0) << sched;
        // One byte in three is 1, hence 1/3. The wide tolerances leave room for the ripple of a
        // short average.
        EXPECT_NEAR(1.0 / 3.0, dens->density(), 0.2) << sched;
    }
}
