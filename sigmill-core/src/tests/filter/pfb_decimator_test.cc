/*
 * Checks the polyphase decimator and interpolator blocks twice over: through direct work calls on
 * hand-built windows, and inside running flow graphs. The direct tests go through call(), and in
 * them the first work call after construction or set_taps returns 0, because that call only takes
 * over the taps; results are read from the call after it. Expected values come from hand
 * arithmetic or from the pfb.py oracle, with which the tests exchange files named by a tag. The
 * graph tests compare runs with different call-size caps and change taps from a second thread.
 */
#include "block_harness.h"

#include <sx_deinterleave.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_pfb_decimator_ccf.h>
#include <sx_pfb_interpolator_ccf.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <complex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::complex<double> cd;

// One direct work call; untouched output slots hold -99.
template <class B>
int call(B& b, const std::vector<std::vector<sx_complex>>& win, int noutput_items,
         std::vector<sx_complex>& out)
{
    // The pointers refer into win, and work is given no lengths, so each window must itself hold
    // enough items for the outputs asked for plus the block's history.
    std::vector<const void*> in;
    for (const auto& w : win)
        in.push_back(w.data());
    // The refill on each call wipes the previous results, so a slot that does not hold -99 was
    // written by this very call.
    out.assign(noutput_items + 4, sx_complex(-99, -99));
    std::vector<void*> o(1, out.data());
    return b.work(noutput_items, in, o);
}

} // namespace

TEST(PfbDecimator, TwoBranchSumAndDifference)
{
    std::vector<std::vector<sx_complex>> s = {sxtest::noise<sx_complex>(10, 1),
                                              sxtest::noise<sx_complex>(10, 2)};
    // With taps {1, 1} each branch has the single tap 1, which leaves only the transform across
    // the branches: channel 0 adds the two streams, channel 1 subtracts stream 0 from stream 1.
    for (unsigned ch : {0u, 1u}) {
        auto b = sx_make_pfb_decimator_ccf(2, {1, 1}, ch);
        EXPECT_EQ("pfb_decimator_ccf", b->name());
        EXPECT_EQ(1u, b->history());
        std::vector<sx_complex> out;
        // This call must come first and give 0, since it only loads the constructor's taps. Only
        // the repeat on the same window filters.
        EXPECT_EQ(0, call(*b, s, 10, out));
        ASSERT_EQ(10, call(*b, s, 10, out));
        for (int i = 0; i < 10; i++) {
            sx_complex want = ch == 0 ? s[1][i] + s[0][i] : s[1][i] - s[0][i];
            EXPECT_NEAR(0, std::abs(want - out[i]), 1e-6) << ch << " " << i;
        }
    }
}

TEST(PfbDecimator, ShapesAndRefusals)
{
    // Three taps over two branches pad to two each, dealt out in turn: {1, 3} and {2, 0}. The
    // history is therefore 2, and 10 outputs need 10 + 2 - 1 = 11 items per stream.
    auto b = sx_make_pfb_decimator_ccf(2, {1, 2, 3}, 0);
    EXPECT_EQ(2u, b->history());
    std::vector<int> need(2);
    b->forecast(10, need);
    EXPECT_EQ(11, need[0]);
    EXPECT_EQ("filter[0]: [ 1.0000e+00 3.0000e+00]\n\nfilter[1]: [ 2.0000e+00 0.0000e+00]\n\n",
              sxtest::captured_stdout([&] { b->print_taps(); }));
    // Channels count from 0, so with a decimation of 2 the channel 2 is the first one out of
    // range.
    EXPECT_THROW(sx_make_pfb_decimator_ccf(2, {1, 2}, 2), std::invalid_argument);
    EXPECT_THROW(sx_make_pfb_decimator_ccf(0, {1, 2}, 0), std::invalid_argument);
    EXPECT_THROW(sx_make_pfb_decimator_ccf(2, {}, 0), std::invalid_argument);
    EXPECT_THROW(b->set_taps({}), std::invalid_argument);
}

TEST(PfbDecimator, NewTapsAreSplitByTheNextWorkCall)
{
    // One tap per branch to start with, so that the change to two taps below also changes the
    // history from 1 to 2.
    auto b = sx_make_pfb_decimator_ccf(2, {1, 1}, 0);
    std::vector<std::vector<sx_complex>> s = {sxtest::noise<sx_complex>(12, 3),
                                              sxtest::noise<sx_complex>(12, 4)};
    std::vector<sx_complex> out;
    // Uses up the empty call that belongs to the constructor's taps; the 0 returned further down
    // can then only be due to set_taps.
    call(*b, s, 8, out);
    b->set_taps({1, 2, 3, 4}); // rows {1, 3} and {2, 4}
    // set_taps leaves the history alone. It grows in the next work call, which returns 0 so that
    // no output is made from a window sized for the old history.
    EXPECT_EQ(1u, b->history());
    EXPECT_EQ(0, call(*b, s, 8, out));
    EXPECT_EQ(2u, b->history());
    ASSERT_EQ(8, call(*b, s, 8, out));
    // Branch 0 ({1, 3}) filters stream 1, branch 1 ({2, 4}) stream 0.
    for (int i = 0; i < 8; i++) {
        // With a history of 2, output i sees items i and i + 1. The first tap of a row weighs the
        // newer item i + 1, the second the older item i.
        sx_complex want =
            (1.0f * s[1][i + 1] + 3.0f * s[1][i]) + (2.0f * s[0][i + 1] + 4.0f * s[0][i]);
        EXPECT_NEAR(0, std::abs(want - out[i]), 1e-5) << i;
    }
}

TEST(PfbDecimator, OutputMatchesTheBranchModel)
{
    // Pairs of decimation and channel, with both the lowest channel (4, 0) and the highest (8, 7)
    // among them.
    const unsigned cases[][2] = {{3, 1}, {4, 0}, {8, 7}};
    for (const auto& dc : cases) {
        {
            const unsigned d = dc[0], ch = dc[1];
            const std::string tag = "decim" + std::to_string(d) + "_" + std::to_string(ch);
            SCOPED_TRACE(tag);
            // 5d + 2 taps do not divide evenly, so the last rows are padded to 6 taps each: for d
            // = 3, 17 taps make rows of 6, 6 and 5 + 1 zero.
            std::vector<float> taps = sxtest::noise<float>(5 * d + 2, d + ch);
            const unsigned T = 6;
            const int nout = 40;
            std::vector<std::vector<sx_complex>> win;
            std::vector<sx_complex> flat;
            for (unsigned j = 0; j < d; j++) {
                // A window holds the 40 outputs' items plus the T - 1 = 5 older ones that the
                // first output needs, 45 in all.
                win.push_back(sxtest::noise<sx_complex>(nout + T - 1, 20 + j));
                // The oracle gets the streams one after another in a single file, not interleaved.
                flat.insert(flat.end(), win.back().begin(), win.back().end());
            }
            sxtest::write_vector(tag + ".taps", taps);
            sxtest::write_vector(tag + ".in", flat);
            sxtest::run_oracle("pfb.py", "decim " + tag + " " + std::to_string(d) + " " +
                                             std::to_string(ch) + " " + std::to_string(nout));
            std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
            auto b = sx_make_pfb_decimator_ccf(d, taps, ch);
            ASSERT_EQ(T, b->history());
            std::vector<sx_complex> out;
            call(*b, win, nout, out);
            ASSERT_EQ(nout, call(*b, win, nout, out));
            for (int i = 0; i < nout; i++)
                ASSERT_LE(std::abs(cd(out[i]) - want[i]), 1e-4) << i;
        }
    }
}

TEST(PfbInterpolator, ImpulseGivesThePrototypeAndGroupsStayWhole)
{
    auto b = sx_make_pfb_interpolator_ccf(2, {1, 2, 3, 4});
    EXPECT_EQ("pfb_interpolator_ccf", b->name());
    EXPECT_EQ(2u, b->history());
    EXPECT_EQ(2, b->output_multiple());
    // The leading 0 is the one item of history, so the impulse is the newest item of the first
    // group. Rows {1, 3} and {2, 4} then give 1, 2 in that group and 3, 4 in the next.
    std::vector<std::vector<sx_complex>> win = {{0, 1, 0, 0, 0}};
    std::vector<sx_complex> out;
    EXPECT_EQ(0, call(*b, win, 8, out));
    ASSERT_EQ(8, call(*b, win, 8, out));
    const float want[] = {1, 2, 3, 4, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(sx_complex(want[i], 0), out[i]) << i;

    // Two taps over three branches leave the third branch a padded zero, so each input item comes
    // out twice and is followed by 0.
    auto three = sx_make_pfb_interpolator_ccf(3, {1, 1});
    std::vector<std::vector<sx_complex>> x = {sxtest::noise<sx_complex>(4, 9)};
    call(*three, x, 6, out);
    // A count that is not a whole number of groups writes whole groups only.
    ASSERT_EQ(9, call(*three, x, 11, out));
    EXPECT_EQ(sx_complex(-99, -99), out[9]);
    for (int p = 0; p < 3; p++) {
        EXPECT_EQ(x[0][p], out[3 * p]);
        EXPECT_EQ(x[0][p], out[3 * p + 1]);
        EXPECT_EQ(sx_complex(0, 0), out[3 * p + 2]);
    }
    auto t2 = sx_make_pfb_interpolator_ccf(3, {1, 2, 3, 4});
    std::vector<int> need(1);
    // Six outputs are two groups of 3. Four taps over three branches pad to two each, so one older
    // item is needed too: 2 + 1 = 3.
    t2->forecast(6, need);
    EXPECT_EQ(3, need[0]);
    EXPECT_THROW(sx_make_pfb_interpolator_ccf(0, {1}), std::invalid_argument);
    EXPECT_THROW(sx_make_pfb_interpolator_ccf(2, {}), std::invalid_argument);
    EXPECT_THROW(t2->set_taps({}), std::invalid_argument);
}

TEST(PfbInterpolator, OutputMatchesUpfirdnAndNewTapsFollowOneEmptyCall)
{
    for (unsigned I : {2u, 4u, 5u}) {
        const std::string tag = "interp" + std::to_string(I);
        // One tap short of six full rows, so the last row is padded; for I = 2, 11 taps make two
        // rows of 6. Thirty groups then need 30 + 5 input items.
        std::vector<float> taps = sxtest::noise<float>(6 * I - 1, I);
        const int nout = 30 * static_cast<int>(I);
        std::vector<sx_complex> x = sxtest::noise<sx_complex>(30 + 5, 40 + I);
        sxtest::write_vector(tag + ".taps", taps);
        sxtest::write_vector(tag + ".in", x);
        sxtest::run_oracle("pfb.py",
                           "interp " + tag + " " + std::to_string(I) + " " + std::to_string(nout));
        std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
        ASSERT_EQ(static_cast<size_t>(nout), want.size());
        // Built with a placeholder tap and given the real ones through set_taps, so the comparison
        // covers the path that replaces taps, including the history going up to 6.
        auto b = sx_make_pfb_interpolator_ccf(I, {1});
        std::vector<sx_complex> out;
        std::vector<std::vector<sx_complex>> win = {x};
        call(*b, win, nout, out);
        b->set_taps(taps);
        EXPECT_EQ(0, call(*b, win, nout, out));
        EXPECT_EQ(6u, b->history());
        ASSERT_EQ(nout, call(*b, win, nout, out));
        for (int i = 0; i < nout; i++)
            ASSERT_LE(std::abs(cd(out[i]) - want[i]), 1e-4) << I << " " << i;
    }
}

namespace {

class PfbDecimatorGraph : public sxtest::SchedulerTest {};

std::vector<sx_complex> decimate(unsigned d, const std::vector<float>& taps, unsigned ch,
                                 const std::vector<sx_complex>& x, int cap)
{
    sx_top_block_sptr tb = sx_make_top_block("decimator");
    auto split = sx_make_deinterleave(sizeof(sx_complex));
    auto dec = sx_make_pfb_decimator_ccf(d, taps, ch);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(sx_make_vector_source_c(x, false, 1), 0, split, 0);
    // The deinterleaver deals x out in turn, so stream j carries items j, j + d, j + 2d and so on.
    // Port order matters, since each branch filters one particular stream.
    for (unsigned j = 0; j < d; j++)
        tb->connect(split, j, dec, j);
    tb->connect(dec, 0, sink, 0);
    tb->run(cap);
    return sink->data();
}

std::vector<sx_complex> interpolate(unsigned I, const std::vector<float>& taps,
                                    const std::vector<sx_complex>& x, int cap)
{
    sx_top_block_sptr tb = sx_make_top_block("interpolator");
    auto interp = sx_make_pfb_interpolator_ccf(I, taps);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(sx_make_vector_source_c(x, false, 1), 0, interp, 0);
    tb->connect(interp, 0, sink, 0);
    tb->run(cap);
    return sink->data();
}

} // namespace

TEST_P(PfbDecimatorGraph, OutputDoesNotDependOnCallSizes)
{
    std::vector<sx_complex> x = sxtest::noise<sx_complex>(4 * 900, 6);
    // 29 taps pad to 8 per branch for the decimator and to 10 for the interpolator by 3.
    std::vector<float> taps = sxtest::noise<float>(4 * 7 + 1, 7);
    auto dref = decimate(4, taps, 1, x, 100000);
    auto iref = interpolate(3, taps, x, 100000);
    // The 3600 items make 900 per decimator stream and up to 10800 interpolated items. The lower
    // bounds allow for a short loss at the end and keep two empty results from passing as equal.
    EXPECT_GE(dref.size(), 890u);
    EXPECT_GE(iref.size(), 3u * 3590);
    for (int cap : {1, 7}) {
        // Compared exactly, without tolerance: the split into calls must not alter even the
        // rounding.
        EXPECT_EQ(dref, decimate(4, taps, 1, x, cap)) << cap;
        EXPECT_EQ(iref, interpolate(3, taps, x, cap)) << cap;
    }
}

TEST_P(PfbDecimatorGraph, TapsChangeWhileTheGraphRuns)
{
    sx_top_block_sptr tb = sx_make_top_block("polyphase_live");
    // The source repeats without end, so the graph stops only because head passes 100000 items.
    auto src = sx_make_vector_source_c(sxtest::noise<sx_complex>(4096, 1), true, 1);
    auto split = sx_make_deinterleave(sizeof(sx_complex));
    auto dec = sx_make_pfb_decimator_ccf(2, sxtest::noise<float>(16, 2), 1);
    auto interp = sx_make_pfb_interpolator_ccf(2, sxtest::noise<float>(16, 3));
    auto head = sx_make_head(sizeof(sx_complex), 100000);
    tb->connect(src, 0, split, 0);
    tb->connect(split, 0, dec, 0);
    tb->connect(split, 1, dec, 1);
    tb->connect(dec, 0, interp, 0);
    tb->connect(interp, 0, head, 0);
    tb->connect(head, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->start();
    std::atomic<bool> done(false);
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++) {
            // The lengths alternate so that the history keeps moving both ways: 4 or 8 taps per
            // decimator branch, 15 or 5 per interpolator branch.
            dec->set_taps(sxtest::noise<float>(i % 2 ? 16 : 7, i));
            interp->set_taps(sxtest::noise<float>(i % 2 ? 9 : 30, i));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // The order matters: the flag is raised once the graph has ended, and the thread is joined
    // before the locals it holds by reference go away. No output is checked; the test passes by
    // finishing.
    tb->wait();
    done = true;
    setter.join();
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, PfbDecimatorGraph, ::testing::Values("TPB", "STS"));
