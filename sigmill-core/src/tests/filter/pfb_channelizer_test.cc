/*
 * Tests a polyphase channelizer that takes N complex streams and gives one output per channel,
 * optionally oversampled. Direct calls on hand-built windows check rates, consumption, FFT bin
 * placement and the channel map, and an oracle model supplies expected values for noise. As in the
 * calls here, a new channelizer's first general_work returns 0 and filtering starts with the next.
 * Graph tests put a deinterleaver in front to split one stream into N, check channel separation
 * and independence of call sizes, and change map and taps from another thread during a run.
 */
#include "block_harness.h"

#include <sx_deinterleave.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_pfb_channelizer_ccf.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::complex<double> cd;

// One direct general_work call on N windows; returns its result and the
// items written to each output (noutput_items slots, the rest untouched).
struct chan_call {
    int result = 0;
    int consumed = 0;
    std::vector<std::vector<sx_complex>> out;
};

// Makes one general_work call with one window per input stream. win and the returned vectors own
// the memory that the pointer lists refer to.
chan_call call(const sx_pfb_channelizer_ccf_sptr& b,
               const std::vector<std::vector<sx_complex>>& win, size_t noutputs, int noutput_items)
{
    chan_call c;
    std::vector<const void*> in;
    std::vector<int> nin;
    for (const auto& w : win) {
        in.push_back(w.data());
        nin.push_back(static_cast<int>(w.size()));
    }
    // The fill value marks slots that the channelizer did not write.
    c.out.assign(noutputs, std::vector<sx_complex>(noutput_items, sx_complex(-99, -99)));
    std::vector<void*> out;
    // Must be a reference: with a copy the pointers would refer to vectors that are gone after
    // each turn of the loop.
    for (auto& o : c.out)
        out.push_back(o.data());
    c.result = sxtest::call_general_work(*b, noutput_items, nin, in, out, &c.consumed);
    return c;
}

// Gives the block N inputs and a freely chosen number of outputs, which may be below N when the
// channel map is short.
sx_pfb_channelizer_ccf_sptr attached(unsigned n, const std::vector<float>& taps, float os,
                                     size_t noutputs)
{
    auto b = sx_make_pfb_channelizer_ccf(n, taps, os);
    sxtest::attach_detail(b, n, sizeof(sx_complex),
                          std::vector<size_t>(noutputs, sizeof(sx_complex)));
    return b;
}

} // namespace

TEST(PfbChannelizer, RefusesOversampleRatesThatAreNotNOverAWholeNumber)
{
    const char* text = "sx_pfb_channelizer: oversample rate must be N/i for i in [1, N]";
    // Four channels allow the rates 4, 2, 4/3 and 1. The rate 3 would need i = 4/3, 5 would need
    // 0.8, and 0.5 would need 8, which is above N.
    for (float os : {3.0f, 0.5f, 0.0f, 5.0f})
        EXPECT_EQ(text, sxtest::refusal<std::invalid_argument>([os] {
                      sx_make_pfb_channelizer_ccf(4, {1, 2, 3}, os);
                  }))
            << os;
    // Zero channels fail in the input signature, before any message of the channelizer itself.
    EXPECT_EQ("sx_io_signature(1)", sxtest::refusal<std::invalid_argument>(
                                        [] { sx_make_pfb_channelizer_ccf(0, {1}, 1.0f); }));
    EXPECT_THROW(sx_make_pfb_channelizer_ccf(4, {}, 1.0f), std::invalid_argument);
}

TEST(PfbChannelizer, RatesMultiplesAndConsumptionFollowTheOversampleRate)
{
    // Each stream consumes noutput / os items: 12 outputs at rate 4/3 take 9. The multiple is the
    // smallest output count that uses whole items, here 4 outputs for 3 items. The relative rate
    // is os / 4.
    const struct {
        float os;
        int multiple;
        double rate;
        int noutput, consumed;
    } cases[] = {{1.0f, 1, 0.25, 12, 12},
                 {2.0f, 2, 0.5, 12, 6},
                 {4.0f, 4, 1.0, 12, 3},
                 {4.0f / 3.0f, 4, 1.0 / 3.0, 12, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os);
        // Eight taps over four branches make two each, so the history is 3.
        auto b = attached(4, sxtest::noise<float>(8, 1), c.os, 4);
        EXPECT_EQ("pfb_channelizer_ccf", b->name());
        EXPECT_EQ(c.multiple, b->output_multiple());
        EXPECT_NEAR(c.rate, b->relative_rate(), 1e-9);
        EXPECT_EQ(3u, b->history());
        std::vector<std::vector<sx_complex>> win(4, sxtest::noise<sx_complex>(40, 2));
        chan_call first = call(b, win, 4, c.noutput);
        EXPECT_EQ(0, first.result);
        EXPECT_EQ(0, first.consumed);
        chan_call next = call(b, win, 4, c.noutput);
        EXPECT_EQ(c.noutput, next.result);
        EXPECT_EQ(c.consumed, next.consumed);
        // A count that is not a whole number of pass groups is cut to one.
        if (c.multiple > 1) {
            // 13 requested outputs are cut to 12, and slot 12 keeps its fill value.
            chan_call cut = call(b, win, 4, c.noutput + 1);
            EXPECT_EQ(c.noutput, cut.result);
            EXPECT_EQ(sx_complex(-99, -99), cut.out[0][c.noutput]);
        }
    }
}

TEST(PfbChannelizer, IndexTablePlacesEachStreamInItsBin)
{
    // One tap of 1 per branch: the FFT's input is each stream's item, so a
    // forward DFT of the N outputs gives back where every stream went.
    const struct {
        // Entry j of idx is the FFT bin that receives stream j.
        float os;
        std::vector<int> idx;
    } cases[] = {{1.0f, {3, 2, 1, 0}}, {2.0f, {1, 0, 3, 2}}};
    for (const auto& c : cases) {
        auto b = attached(4, {1, 1, 1, 1}, c.os, 4);
        std::vector<std::vector<sx_complex>> win;
        // Stream j carries the constant j + 1, so the value found in a bin names its stream.
        for (int j = 0; j < 4; j++)
            win.push_back(std::vector<sx_complex>(10, sx_complex(static_cast<float>(j + 1), 0)));
        call(b, win, 4, 2);
        // Item 1, the second pass, is examined. With oversampling the placement changes from pass
        // to pass, which is why rate 2 expects a different table.
        chan_call r = call(b, win, 4, 2);
        for (int k = 0; k < 4; k++) {
            cd s = 0;
            // Dividing by 4 undoes the gain of an unscaled inverse transform followed by a forward
            // one.
            for (int m = 0; m < 4; m++)
                s += cd(r.out[m][1]) * std::polar(1.0, -2 * M_PI * k * m / 4) / 4.0;
            // Looks up the stream expected in bin k. At rate 1, bin 0 must show 4, because the
            // last entry of the table is 0.
            EXPECT_NEAR(static_cast<double>(c.idx[0] == k   ? 1
                                            : c.idx[1] == k ? 2
                                            : c.idx[2] == k ? 3
                                                            : 4),
                        s.real(), 1e-5)
                << "os " << c.os << " bin " << k;
        }
    }
}

TEST(PfbChannelizer, ChannelMapChecksEveryEntry)
{
    auto b = sx_make_pfb_channelizer_ccf(4, {1, 2, 3, 4, 5}, 1.0f);
    // Without a map, output m carries channel m. An empty map leaves the present one in place.
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), b->channel_map());
    b->set_channel_map({});
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), b->channel_map());
    const char* text = "sx_pfb_channelizer_ccf::set_channel_map: map range out of bounds.\n";
    // One bad entry rejects the whole map, including its valid 0, and the check below shows the
    // old map unchanged.
    EXPECT_EQ(text, sxtest::refusal<std::invalid_argument>([&] { b->set_channel_map({0, 4}); }));
    EXPECT_EQ(text, sxtest::refusal<std::invalid_argument>([&] { b->set_channel_map({-1, 2}); }));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), b->channel_map());
    b->set_channel_map({3, 2});
    EXPECT_EQ(std::vector<int>({3, 2}), b->channel_map());
    // Branch j takes taps j and j + 4. Five taps are padded with zeros at the end to fill two per
    // branch.
    EXPECT_EQ(sx_polyphase_rows({{1, 5}, {2, 0}, {3, 0}, {4, 0}}), b->taps());
}

namespace {

// Compares one pass over noise with the oracle's filter bank. The map's length sets the number of
// outputs, and its order sets the order of the expected blocks.
void check_model(unsigned n, float os, const std::vector<int>& map, int ntaps, int noutput,
                 const std::string& tag)
{
    SCOPED_TRACE(tag);
    std::vector<float> taps = sxtest::noise<float>(ntaps, 11 + n);
    const unsigned T = (ntaps + n - 1) / n;
    auto b = attached(n, taps, os, map.size());
    b->set_channel_map(map);
    // Items used per stream. Rounding matters because os is a float and the quotient may fall just
    // short of a whole number.
    const int C = static_cast<int>(lrintf(noutput / os));
    std::vector<std::vector<sx_complex>> win;
    std::vector<sx_complex> flat;
    for (unsigned j = 0; j < n; j++) {
        // C items plus the T that history reaches back. 13 taps over 4 streams give T = 4, so 24
        // outputs at rate 1 need windows of 28.
        win.push_back(sxtest::noise<sx_complex>(C + T, 100 + j));
        // The streams are written one after the other, not interleaved.
        flat.insert(flat.end(), win.back().begin(), win.back().end());
    }
    sxtest::write_vector(tag + ".taps", taps);
    sxtest::write_vector(tag + ".in", flat);
    sxtest::write_vector(tag + ".map", map);
    sxtest::run_oracle("pfb.py", "chan " + tag + " " + std::to_string(n) + " " +
                                     std::to_string(os) + " " + std::to_string(noutput));
    std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
    // The expected values lie output by output, so item o of output m is at m * noutput + o.
    ASSERT_EQ(map.size() * noutput, want.size());
    EXPECT_EQ(0, call(b, win, map.size(), noutput).result);
    chan_call r = call(b, win, map.size(), noutput);
    ASSERT_EQ(noutput, r.result);
    EXPECT_EQ(C, r.consumed);
    for (size_t m = 0; m < map.size(); m++)
        for (int o = 0; o < noutput; o++)
            ASSERT_LE(std::abs(cd(r.out[m][o]) - want[m * noutput + o]), 1e-4)
                << "output " << m << " item " << o;
}

} // namespace

TEST(PfbChannelizer, PassesMatchTheFilterBankModel)
{
    check_model(4, 1.0f, {0, 1, 2, 3}, 13, 24, "chan4x1");
    // A map in mixed order. The next line asks for just three of eight channels, with 41 taps
    // padded to 48.
    check_model(4, 2.0f, {3, 1, 0, 2}, 16, 24, "chan4x2");
    check_model(8, 1.0f, {7, 0, 5}, 41, 32, "chan8x1");
    check_model(8, 2.0f, {0, 1, 2, 3, 4, 5, 6, 7}, 64, 32, "chan8x2");
}

namespace {

// A tone through a deinterleaver into the channelizer, N outputs collected.
std::vector<std::vector<sx_complex>> channelize(unsigned n, const std::vector<float>& taps,
                                                float os, const std::vector<sx_complex>& x, int cap)
{
    sx_top_block_sptr tb = sx_make_top_block("channelizer");
    auto src = sx_make_vector_source_c(x, false, 1);
    auto split = sx_make_deinterleave(sizeof(sx_complex));
    auto chan = sx_make_pfb_channelizer_ccf(n, taps, os);
    // The deinterleaver hands item i of x to input i % n, so a stream of n * 600 items gives each
    // input 600.
    tb->connect(src, 0, split, 0);
    std::vector<sx_vector_sink_c_sptr> sinks;
    for (unsigned j = 0; j < n; j++) {
        tb->connect(split, j, chan, j);
        sinks.push_back(sx_make_vector_sink_c(1));
        tb->connect(chan, j, sinks.back(), 0);
    }
    // The sinks are read after run() has returned, when nothing writes to them any more.
    tb->run(cap);
    std::vector<std::vector<sx_complex>> out;
    for (auto& s : sinks)
        out.push_back(s->data());
    return out;
}

// Has the oracle design a low-pass and write it under the tag, then reads it back. The tag must be
// unique to the running test instance.
std::vector<float> firwin(int ntaps, double cutoff, const std::string& tag)
{
    sxtest::run_oracle("pfb.py", "firwin " + tag + " " + std::to_string(ntaps) + " " +
                                     std::to_string(cutoff));
    return sxtest::read_vector<float>(tag + ".taps");
}

class PfbChannelizerGraph : public sxtest::SchedulerTest {};

} // namespace

TEST_P(PfbChannelizerGraph, ToneAtAChannelCentreAppearsOnThatOutputOnly)
{
    const unsigned n = 8;
    std::vector<float> taps = firwin(8 * n, 1.0 / n, std::string("chan_tone_") + GetParam());
    for (unsigned m : {0u, 1u, 3u, 6u}) {
        std::vector<sx_complex> x(n * 600);
        // The tone repeats after n samples. Reducing i first keeps the angle small and thus
        // precise in float, even late in the signal.
        for (size_t i = 0; i < x.size(); i++)
            x[i] = std::polar(1.0f, static_cast<float>(2 * M_PI * m * (i % n) / n));
        auto out = channelize(n, taps, 1.0f, x, 100000);
        std::vector<double> power(n);
        for (unsigned c = 0; c < n; c++) {
            ASSERT_GE(out[c].size(), 500u);
            // The first 100 items are skipped as start-up. The size check above makes index 499
            // valid.
            for (size_t i = 100; i < 500; i++)
                power[c] += std::norm(out[c][i]);
        }
        for (unsigned c = 0; c < n; c++) {
            if (c != m) {
                // Any other channel may hold at most one ten-thousandth of the tone's power.
                EXPECT_LE(10 * std::log10(power[c] / power[m]), -40.0)
                    << "tone " << m << " output " << c;
            }
        }
    }
}

TEST_P(PfbChannelizerGraph, OutputDoesNotDependOnCallSizes)
{
    const unsigned n = 4;
    std::vector<float> taps = sxtest::noise<float>(21, 4);
    std::vector<sx_complex> x = sxtest::noise<sx_complex>(n * 700, 5);
    // At rate 2 outputs come in multiples of two, so the cap of 1 below lies under that multiple.
    // The result must still be the same.
    for (float os : {1.0f, 2.0f}) {
        auto ref = channelize(n, taps, os, x, 100000);
        // 700 items per stream, less a small loss at the ends, must come through, so the
        // comparison cannot pass on empty outputs.
        ASSERT_GE(ref[0].size(), static_cast<size_t>(690 * os));
        for (int cap : {1, 7}) {
            auto got = channelize(n, taps, os, x, cap);
            for (unsigned c = 0; c < n; c++)
                EXPECT_EQ(ref[c], got[c]) << "os " << os << " cap " << cap << " output " << c;
        }
    }
}

TEST_P(PfbChannelizerGraph, ShortMapIsRefusedAtValidationAndWhileRunning)
{
    {
        sx_top_block_sptr tb = sx_make_top_block("short_map");
        auto src = sx_make_vector_source_c(sxtest::noise<sx_complex>(64, 1), false, 1);
        auto split = sx_make_deinterleave(sizeof(sx_complex));
        auto chan = sx_make_pfb_channelizer_ccf(2, {1, 2, 3}, 1.0f);
        // One map entry cannot serve the two outputs connected below. The mismatch is found when
        // the graph is started, not when the map is set.
        chan->set_channel_map({1});
        tb->connect(src, 0, split, 0);
        for (int j = 0; j < 2; j++) {
            tb->connect(split, j, chan, j);
            tb->connect(chan, j, sx_make_null_sink(sizeof(sx_complex)), 0);
        }
        EXPECT_THROW(tb->run(), std::runtime_error);
    }
    sx_top_block_sptr tb = sx_make_top_block("live_map");
    // The source repeats without end, and the head stops the graph after 100000 items.
    auto src = sx_make_vector_source_c(sxtest::noise<sx_complex>(4096, 2), true, 1);
    auto split = sx_make_deinterleave(sizeof(sx_complex));
    auto chan = sx_make_pfb_channelizer_ccf(4, sxtest::noise<float>(32, 3), 2.0f);
    auto head = sx_make_head(sizeof(sx_complex), 100000);
    tb->connect(src, 0, split, 0);
    for (int j = 0; j < 4; j++)
        tb->connect(split, j, chan, j);
    tb->connect(chan, 0, head, 0);
    // Two outputs are connected, so from now on a map needs at least two entries.
    tb->connect(head, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->connect(chan, 1, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->start();
    std::atomic<bool> done(false);
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++) {
            // Three entries for two outputs are accepted, with the surplus one simply not
            // connected.
            chan->set_channel_map({i % 4, (i + 1) % 4, 2});
            // A map of valid range but too short is now refused by the setter itself.
            EXPECT_THROW(chan->set_channel_map({3}), std::invalid_argument);
            // 32 and 20 taps make 8 and 5 per branch, so the history changes while data is
            // flowing.
            chan->set_taps(sxtest::noise<float>(i % 2 ? 32 : 20, i));
            // The getters are called for their access alone, while the graph's threads may be
            // installing new values.
            chan->taps();
            chan->channel_map();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    tb->wait();
    // Set after the graph has ended, so the setter is active for the whole run. The join must come
    // before chan and done go out of scope, since the thread refers to both.
    done = true;
    setter.join();
    // The refused one-entry map has left the three-entry one in place.
    EXPECT_EQ(3u, chan->channel_map().size());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, PfbChannelizerGraph, ::testing::Values("TPB", "STS"));
