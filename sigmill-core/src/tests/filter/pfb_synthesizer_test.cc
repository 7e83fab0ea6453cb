/*
 * Checks the polyphase synthesizer, which merges several channel streams into one wide stream, in
 * its plain and its twice oversampled form. Direct tests pass windows to work through call(); the
 * first such call after construction returns 0 while it loads the taps, so results are read from
 * later calls. check_model compares two consecutive calls with the pfb.py oracle. The graph tests
 * build on channels() for input and synthesize() for a complete run, and cover call sizes, a round
 * trip through the channelizer, and taps and map changed from a second thread.
 */
#include "block_harness.h"

#include <sx_deinterleave.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_pfb_channelizer_ccf.h>
#include <sx_pfb_synthesizer_ccf.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Double precision for the oracle's results and for the sums of the round-trip fit, so that their
// own rounding stays far below the tolerances.
typedef std::complex<double> cd;

// One direct work call on K windows; untouched output slots hold -99.
int call(const sx_pfb_synthesizer_ccf_sptr& b, const std::vector<std::vector<sx_complex>>& win,
         int noutput_items, std::vector<sx_complex>& out)
{
    std::vector<const void*> in;
    for (const auto& w : win)
        in.push_back(w.data());
    // Sized to the request exactly, with no spare slots, so after a full call out can be appended
    // to earlier results as it is.
    out.assign(noutput_items, sx_complex(-99, -99));
    std::vector<void*> o(1, out.data());
    return b->work(noutput_items, in, o);
}

} // namespace

TEST(PfbSynthesizer, ShapesOfBothForms)
{
    EXPECT_EQ("sx_pfb_synthesizer_ccf: number of channels must be even for 2x oversampling.\n",
              sxtest::refusal<std::invalid_argument>([] {
                  sx_make_pfb_synthesizer_ccf(3, {1, 2, 3}, true);
              }));
    // Zero channels are refused too, but with a text that names sx_io_signature and not the block.
    EXPECT_EQ("sx_io_signature(1)", sxtest::refusal<std::invalid_argument>(
                                        [] { sx_make_pfb_synthesizer_ccf(0, {1}, false); }));
    EXPECT_THROW(sx_make_pfb_synthesizer_ccf(2, {}, false), std::invalid_argument);
    EXPECT_THROW(sx_make_pfb_synthesizer_ccf(2, {}, true), std::invalid_argument);

    auto one = sx_make_pfb_synthesizer_ccf(3, {1, 2, 3, 4}, false);
    EXPECT_EQ("pfb_synthesizer_ccf", one->name());
    EXPECT_EQ(3, one->output_multiple());
    EXPECT_DOUBLE_EQ(3.0, one->relative_rate());
    // One more than the two taps per row, unlike the decimator and interpolator, whose history
    // equals the taps per branch.
    EXPECT_EQ(3u, one->history());
    EXPECT_EQ(sx_polyphase_rows({{1, 4}, {2, 0}, {3, 0}}), one->taps());
    EXPECT_EQ(std::vector<int>({0, 1, 2}), one->channel_map());

    // Oversampled, two channels get four rows. The taps go in pairs to the upper and lower half by
    // turns, with zeros between: 1, 2 to rows 0 and 1, then 3, 4 to rows 2 and 3 one place later,
    // then 5, 6 back to rows 0 and 1. Three places per row give a history of 4.
    auto two = sx_make_pfb_synthesizer_ccf(2, {1, 2, 3, 4, 5, 6}, true);
    EXPECT_EQ(sx_polyphase_rows({{1, 0, 5}, {2, 0, 6}, {0, 3, 0}, {0, 4, 0}}), two->taps());
    EXPECT_EQ(4u, two->history());
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), two->channel_map());
    EXPECT_EQ("filter[0]: [ 1.0000e+00 0.0000e+00 5.0000e+00]\n\n"
              "filter[1]: [ 2.0000e+00 0.0000e+00 6.0000e+00]\n\n"
              "filter[2]: [ 0.0000e+00 3.0000e+00 0.0000e+00]\n\n"
              "filter[3]: [ 0.0000e+00 4.0000e+00 0.0000e+00]\n\n",
              sxtest::captured_stdout([&] { two->print_taps(); }));
    auto eight = sx_make_pfb_synthesizer_ccf(4, {1, 2, 3, 4, 5, 6, 7, 8}, true);
    EXPECT_EQ(8u, eight->taps().size());
}

TEST(PfbSynthesizer, SingleTapPrototypeGivesTheItemThenZero)
{
    // A single tap over two channels pads to rows {1} and {0}. Only one stream is passed, which
    // lands in bin 0 and reaches both rows alike, so each group is the item followed by 0.
    auto b = sx_make_pfb_synthesizer_ccf(2, {1}, false);
    EXPECT_EQ(sx_polyphase_rows({{1}, {0}}), b->taps());
    std::vector<std::vector<sx_complex>> win = {
        {sx_complex(0, 0), sx_complex(1, 2), sx_complex(-3, 0.5f), sx_complex(4, 4)}};
    std::vector<sx_complex> out;
    EXPECT_EQ(0, call(b, win, 6, out));
    EXPECT_EQ(sx_complex(-99, -99), out[0]);
    ASSERT_EQ(6, call(b, win, 6, out));
    // History 2: window position g is one item behind the newest.
    for (int g = 0; g < 3; g++) {
        EXPECT_EQ(win[0][g], out[2 * g]) << g;
        EXPECT_EQ(sx_complex(0, 0), out[2 * g + 1]) << g;
    }
    // Counts that are not whole groups write and report whole groups only.
    EXPECT_EQ(4, call(b, win, 5, out));
    EXPECT_EQ(sx_complex(-99, -99), out[4]);
}

TEST(PfbSynthesizer, ChannelMapChecksEntriesAndClearsTheBins)
{
    auto b = sx_make_pfb_synthesizer_ccf(2, {1, 1}, false);
    // An empty map stands for the default, each stream to the bin of its own number.
    b->set_channel_map({});
    EXPECT_EQ(std::vector<int>({0, 1}), b->channel_map());
    const char* text = "sx_pfb_synthesizer_ccf::set_channel_map: map range out of bounds.\n";
    EXPECT_EQ(text, sxtest::refusal<std::invalid_argument>([&] { b->set_channel_map({2}); }));
    EXPECT_EQ(text, sxtest::refusal<std::invalid_argument>([&] { b->set_channel_map({0, -1}); }));
    // The oversampled form has twice the bins, so for two channels 3 is the highest valid entry,
    // while the plain form already refuses 2.
    auto w = sx_make_pfb_synthesizer_ccf(2, {1, 2}, true);
    EXPECT_EQ(text, sxtest::refusal<std::invalid_argument>([&] { w->set_channel_map({5}); }));
    w->set_channel_map({3});
    EXPECT_EQ(std::vector<int>({3}), w->channel_map());

    // Stream 0 into bin 1: the backward transform gives x, -x.
    std::vector<std::vector<sx_complex>> win = {{sx_complex(0, 0), sx_complex(2, 1)},
                                                {sx_complex(0, 0), sx_complex(5, 5)}};
    std::vector<sx_complex> out;
    call(b, win, 2, out);
    call(b, win, 2, out); // bins 0 and 1 now hold stream 0 and 1's first items (zeros)
    b->set_channel_map({1});
    std::vector<std::vector<sx_complex>> one = {{sx_complex(2, 1), sx_complex(0, 0)}};
    // A new map, unlike new taps, costs no empty call: this call returns its full 2 items. The
    // size-2 backward transform multiplies bin 1 by 1 and -1, and with one unit tap per row (2, 1)
    // comes out as (2, 1), (-2, -1).
    ASSERT_EQ(2, call(b, one, 2, out));
    EXPECT_EQ(sx_complex(2, 1), out[0]);
    EXPECT_EQ(sx_complex(-2, -1), out[1]);
}

namespace {

// Compares the block with the oracle for n channels fed by k streams. noutput must be a multiple
// of n, and map needs one entry per stream.
void check_model(unsigned n, bool twox, size_t k, int ntaps, int noutput,
                 const std::vector<int>& map, const std::string& tag)
{
    SCOPED_TRACE(tag);
    std::vector<float> taps = sxtest::noise<float>(ntaps, 7 + n);
    auto b = sx_make_pfb_synthesizer_ccf(n, taps, twox);
    b->set_channel_map(map);
    // Taps per row, rounded up: 17 taps over 4 channels give 5.
    const unsigned T = (ntaps + n - 1) / n;
    const int groups = noutput / n;
    // Two calls of half the groups each: the second window starts where the
    // first one's consumption left it.
    std::vector<std::vector<sx_complex>> whole;
    std::vector<sx_complex> flat;
    for (size_t i = 0; i < k; i++) {
        // The history is T + 1, so T older items precede the new ones. Zeros stand in for them,
        // and a window is T + groups long, for example 5 + 30 = 35.
        std::vector<sx_complex> w(T, sx_complex(0, 0));
        std::vector<sx_complex> x = sxtest::noise<sx_complex>(groups, 50 + i);
        w.insert(w.end(), x.begin(), x.end());
        whole.push_back(w);
        flat.insert(flat.end(), w.begin(), w.end());
    }
    sxtest::write_vector(tag + ".taps", taps);
    sxtest::write_vector(tag + ".in", flat);
    sxtest::write_vector(tag + ".map", map);
    sxtest::run_oracle("pfb.py", "synth " + tag + " " + std::to_string(n) + " " +
                                     (twox ? "2" : "1") + " " + std::to_string(noutput) + " 0");
    std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
    ASSERT_EQ(static_cast<size_t>(noutput), want.size());

    std::vector<sx_complex> out, got;
    // Loads the taps and consumes nothing, which is why the next call starts from the same window.
    EXPECT_EQ(0, call(b, whole, noutput, out));
    // Rounded down to whole groups: 25 groups of 8 split into 12 and 13, that is 96 and 104 items.
    const int first = (groups / 2) * n;
    ASSERT_EQ(first, call(b, whole, first, out));
    got = out;
    std::vector<std::vector<sx_complex>> rest;
    for (auto& w : whole)
        rest.push_back(std::vector<sx_complex>(w.begin() + groups / 2, w.end()));
    ASSERT_EQ(noutput - first, call(b, rest, noutput - first, out));
    got.insert(got.end(), out.begin(), out.end());
    for (int i = 0; i < noutput; i++)
        ASSERT_LE(std::abs(cd(got[i]) - want[i]), 1e-4) << "item " << i;
}

} // namespace

TEST(PfbSynthesizer, OutputMatchesTheFilterBankModel)
{
    // 17 taps over 4 channels also exercise the padding of the last rows.
    check_model(4, false, 4, 17, 4 * 30, {0, 1, 2, 3}, "synth4x1");
    // Fewer streams than channels, in a scrambled order: streams 0, 1 and 2 go to bins 5, 0 and 2,
    // and the other bins stay empty.
    check_model(8, false, 3, 64, 8 * 25, {5, 0, 2}, "synth8x1");
    // Twice oversampled, with an odd number of groups in the first call so
    // that the second call starts on the other half.
    check_model(4, true, 4, 24, 4 * 30, {0, 1, 2, 3}, "synth4x2");
    check_model(8, true, 5, 40, 8 * 22, {0, 1, 2, 3, 12 - 5}, "synth8x2");
}

namespace {

std::vector<std::vector<sx_complex>> channels(unsigned k, size_t len)
{
    // Slowly varying streams: well inside each channel's band.
    std::vector<std::vector<sx_complex>> ch(k);
    for (unsigned c = 0; c < k; c++) {
        // Sixteen extra items, because the smoothing below reads up to raw[i + 15]. The seed
        // differs per channel, so a mix-up of channels would show in a comparison.
        std::vector<sx_complex> raw = sxtest::noise<sx_complex>(len + 16, 300 + c);
        ch[c].resize(len);
        for (size_t i = 0; i < len; i++) {
            sx_complex s = 0;
            for (int j = 0; j < 16; j++)
                s += raw[i + j] * (0.5f - 0.5f * std::cos(static_cast<float>(2 * M_PI * j / 16)));
            // The sixteen raised-cosine weights add up to 16 * 0.5 = 8, so this division gives a
            // constant input unit gain.
            ch[c][i] = s / 8.0f;
        }
    }
    return ch;
}

std::vector<sx_complex> synthesize(unsigned n, const std::vector<float>& taps, bool twox,
                                   const std::vector<std::vector<sx_complex>>& ch, int cap,
                                   const std::vector<int>& map = {})
{
    sx_top_block_sptr tb = sx_make_top_block("synthesizer");
    auto synth = sx_make_pfb_synthesizer_ccf(n, taps, twox);
    // The default empty map selects the identity, so stream c goes to bin c.
    synth->set_channel_map(map);
    auto sink = sx_make_vector_sink_c(1);
    // One source per stream, and ch may hold fewer streams than the synthesizer has channels.
    for (size_t c = 0; c < ch.size(); c++)
        tb->connect(sx_make_vector_source_c(ch[c], false, 1), 0, synth, c);
    tb->connect(synth, 0, sink, 0);
    tb->run(cap);
    return sink->data();
}

class PfbSynthesizerGraph : public sxtest::SchedulerTest {};

} // namespace

TEST_P(PfbSynthesizerGraph, OutputDoesNotDependOnCallSizes)
{
    std::vector<float> taps = sxtest::noise<float>(30, 9);
    auto ch = channels(3, 500);
    for (bool twox : {false, true}) {
        auto ref = synthesize(4, taps, twox, ch, 100000);
        // Three streams of 500 items give at most 2000 outputs; the bound allows ten groups to be
        // lost at the end.
        ASSERT_GE(ref.size(), 4u * 490);
        // Both caps fall short of or between whole groups of 4. In the oversampled form the half
        // in use must also carry over from call to call, or the short runs would differ from the
        // long one.
        for (int cap : {1, 7})
            EXPECT_EQ(ref, synthesize(4, taps, twox, ch, cap)) << "twox " << twox << " cap " << cap;
    }
}

TEST_P(PfbSynthesizerGraph, ChannelizerGivesTheChannelsBack)
{
    const unsigned n = 8;
    // The file name includes the scheduler parameter, so the two instances of this test do not
    // share a taps file. The filter has 8 * 12 = 96 taps, 12 per branch.
    sxtest::run_oracle("pfb.py", std::string("firwin synth_pr_") + GetParam() + " " +
                                     std::to_string(n * 12) + " " + std::to_string(1.0 / n));
    std::vector<float> taps =
        sxtest::read_vector<float>(std::string("synth_pr_") + GetParam() + ".taps");
    auto ch = channels(n, 800);
    std::vector<sx_complex> wide = synthesize(n, taps, false, ch, 100000);

    sx_top_block_sptr tb = sx_make_top_block("round_trip");
    auto split = sx_make_deinterleave(sizeof(sx_complex));
    auto chan = sx_make_pfb_channelizer_ccf(n, taps, 1.0f);
    // The wide stream is dealt out over the channelizer's 8 inputs, and both blocks use the same
    // taps, so output j should carry channel j again, delayed and scaled.
    tb->connect(sx_make_vector_source_c(wide, false, 1), 0, split, 0);
    std::vector<sx_vector_sink_c_sptr> sinks;
    for (unsigned j = 0; j < n; j++) {
        tb->connect(split, j, chan, j);
        sinks.push_back(sx_make_vector_sink_c(1));
        tb->connect(chan, j, sinks.back(), 0);
    }
    tb->run();
    for (unsigned c = 0; c < n; c++) {
        std::vector<sx_complex> got = sinks[c]->data();
        // The fit below reads up to got[649 + 39], so 700 items keep each index in range.
        ASSERT_GE(got.size(), 700u);
        // Best delay and gain by least squares; the residue must be small.
        double best = 1e9;
        int best_d = -1;
        // For each delay the best complex gain is the correlation with the sent channel divided by
        // that channel's energy. The sums start at item 50, past the filters' start-up.
        for (int d = 0; d < 40; d++) {
            cd num = 0;
            double den = 0;
            for (size_t i = 50; i < 650; i++) {
                num += cd(got[i + d]) * std::conj(cd(ch[c][i]));
                den += std::norm(ch[c][i]);
            }
            const cd g = num / den;
            double err = 0, ref = 0;
            for (size_t i = 50; i < 650; i++) {
                err += std::norm(cd(got[i + d]) - g * cd(ch[c][i]));
                ref += std::norm(g * cd(ch[c][i]));
            }
            if (err / ref < best) {
                best = err / ref;
                best_d = d;
            }
        }
        // A residue of -40 dB means that at most 1/10000 of the fitted signal's energy is left
        // unexplained.
        EXPECT_LE(10 * std::log10(best), -40.0) << "channel " << c << " delay " << best_d;
    }
}

TEST_P(PfbSynthesizerGraph, TapsAndMapChangeWhileTheGraphRuns)
{
    sx_top_block_sptr tb = sx_make_top_block("synth_live");
    auto synth = sx_make_pfb_synthesizer_ccf(4, sxtest::noise<float>(16, 1), true);
    auto head = sx_make_head(sizeof(sx_complex), 100000);
    for (int c = 0; c < 2; c++)
        tb->connect(sx_make_vector_source_c(sxtest::noise<sx_complex>(1024, c), true, 1), 0, synth,
                    c);
    tb->connect(synth, 0, head, 0);
    tb->connect(head, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->start();
    std::atomic<bool> done(false);
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++) {
            // Rows alternate between 10 and 4 taps, so the history changes with each round.
            synth->set_taps(sxtest::noise<float>(i % 2 ? 16 : 40, i));
            // Four channels oversampled have bins 0 to 7, and an offset of 3 modulo 8 keeps the
            // two entries distinct.
            synth->set_channel_map({i % 8, (i + 3) % 8});
            // Bin 1 is valid, but with two streams connected a map of one entry is refused.
            EXPECT_THROW(synth->set_channel_map({1}), std::invalid_argument);
            synth->taps();
            synth->channel_map();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    tb->wait();
    done = true;
    setter.join();
    // The map still has one entry per stream, so the refused single-entry maps did not replace it.
    EXPECT_EQ(2u, synth->channel_map().size());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, PfbSynthesizerGraph, ::testing::Values("TPB", "STS"));
