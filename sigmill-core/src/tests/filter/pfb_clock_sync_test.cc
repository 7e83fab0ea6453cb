/*
 * Checks two polyphase clock synchronisers, one for complex and one for float samples: their loop
 * gains, derivative taps, printed text, read bounds and locking. Many tests call a block's work
 * function directly, with make_c or make_f building the block, so that the returned and consumed
 * counts can be compared exactly; others run whole graphs under two schedulers. Output buffers,
 * and the margins around some inputs, hold NaN, so an unwritten output or a read outside the input
 * shows up as a non-finite value. The first direct call on a new block returns 0 outputs, so tests
 * with exact counts make one call before the one they measure. Loop state and a partly written
 * symbol carry over between calls.
 */
#include "block_harness.h"

#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_pfb_clock_sync_ccf.h>
#include <sx_pfb_clock_sync_fff.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const float k_nan = std::numeric_limits<float>::quiet_NaN();

inline bool finite(float v)
{
    return std::isfinite(v);
}
inline bool finite(const sx_complex& v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// Blocks of either kind with a detail, so that consumption can be read.
sx_pfb_clock_sync_ccf_sptr make_c(double sps, float bw, const std::vector<float>& taps,
                                  unsigned nfilt, float phase, float dev, int osps,
                                  size_t noutputs = 1)
{
    auto b = sx_make_pfb_clock_sync_ccf(sps, bw, taps, nfilt, phase, dev, osps);
    // Output 0 carries complex symbols and the outputs after it carry floats, so noutputs = 4
    // gives one complex size followed by three float sizes.
    std::vector<size_t> sizes = {sizeof(sx_complex)};
    sizes.resize(noutputs, sizeof(float));
    sxtest::attach_detail(b, 1, sizeof(sx_complex), sizes);
    return b;
}

sx_pfb_clock_sync_fff_sptr make_f(double sps, float gain, const std::vector<float>& taps,
                                  unsigned nfilt, float phase, float dev, size_t noutputs = 1)
{
    auto b = sx_make_pfb_clock_sync_fff(sps, gain, taps, nfilt, phase, dev);
    sxtest::attach_detail(b, 1, sizeof(float), std::vector<size_t>(noutputs, sizeof(float)));
    return b;
}

// Output buffers of one call: symbols and, with four outputs, the three
// float streams; all start as NaN.
template <class T> struct outputs {
    std::vector<T> sym;
    std::vector<float> err, rate, phase;
    std::vector<void*> ptrs(size_t n, size_t count)
    {
        // For complex symbols T(k_nan) sets only the real part to NaN and leaves the imaginary
        // part 0; finite() needs both parts finite, so an unwritten symbol is still caught.
        sym.assign(n, T(k_nan));
        err.assign(n, k_nan);
        rate.assign(n, k_nan);
        phase.assign(n, k_nan);
        // All four streams are listed and then cut to count, which must not exceed 4, since a
        // larger count would append null pointers. The pointers hold until the next ptrs call on
        // this object, whose assign overwrites the buffers and may move them.
        std::vector<void*> p = {sym.data(), err.data(), rate.data(), phase.data()};
        p.resize(count);
        return p;
    }
};

// Makes one work call into buffers freshly filled with NaN and returns the block's result. The
// refill wipes a symbol that an earlier call wrote but did not count, so this suits single
// measured calls; run_bounded and phases_over keep their buffers across calls instead.
template <class B, class T>
int call(B& b, const T* in, int nin, int n, outputs<T>& o, size_t noutputs, int* consumed)
{
    std::vector<void*> p = o.ptrs(n, noutputs);
    return sxtest::call_general_work(b, n, {nin}, {in}, p, consumed);
}

} // namespace

TEST(PfbClockSyncCcf, GainsFollowBandwidthAndDamping)
{
    auto b = sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 2, 3, 4}, 2, 0, 1.5f, 1);
    EXPECT_EQ("pfb_clock_sync_ccf", b->name());
    EXPECT_FLOAT_EQ(0.70710677f, b->get_damping_factor());
    EXPECT_FLOAT_EQ(0.1f, b->get_loop_bandwidth());
    // With bandwidth w = 0.1 and damping d = 0.7071, the denominator 1 + 2dw + w*w is 1.15142;
    // alpha is 4dw = 0.282843 over it, 0.245647, and beta is 4w*w = 0.04 over it, 0.03474.
    EXPECT_NEAR(0.2456466, b->get_alpha(), 1e-7);
    EXPECT_NEAR(0.0347397, b->get_beta(), 1e-7);
    // Both numerators contain the bandwidth, so a bandwidth of 0 gives gains of exactly 0. Later
    // tests use this to freeze the loop.
    auto z = sx_make_pfb_clock_sync_ccf(4, 0.0f, {1, 2, 3, 4}, 2, 0, 1.5f, 1);
    EXPECT_EQ(0.0f, z->get_alpha());
    EXPECT_EQ(0.0f, z->get_beta());
    // Setting the bandwidth must recompute both gains, here from 0 to values above those of b,
    // because 0.2 is twice b's bandwidth.
    z->set_loop_bandwidth(0.2f);
    EXPECT_GT(z->get_alpha(), b->get_alpha());
    EXPECT_GT(z->get_beta(), b->get_beta());
    z->set_damping_factor(1.0f);
    EXPECT_FLOAT_EQ(1.0f, z->get_damping_factor());
    z->set_alpha(0.25f);
    z->set_beta(0.5f);
    EXPECT_EQ(0.25f, z->get_alpha());
    EXPECT_EQ(0.5f, z->get_beta());
}

TEST(PfbClockSyncCcf, SettersRefuseOutOfRangeAndChangeNothing)
{
    auto b = sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 2, 3, 4}, 2, 0, 1.5f, 1);
    const float alpha = b->get_alpha(), beta = b->get_beta();
    // Each row pairs a setter call just outside its range with the exact text expected from the
    // exception. The texts say sx_pfb_clock_sync_cc, without the final f, and are compared
    // literally.
    const struct {
        std::function<void()> f;
        const char* text;
    } cases[] = {
        {[&] { b->set_loop_bandwidth(-0.1f); },
         "sx_pfb_clock_sync_cc: invalid bandwidth. Must be >= 0."},
        {[&] { b->set_damping_factor(1.5f); },
         "sx_pfb_clock_sync_cc: invalid damping factor. Must be in [0,1]."},
        {[&] { b->set_damping_factor(-0.5f); },
         "sx_pfb_clock_sync_cc: invalid damping factor. Must be in [0,1]."},
        {[&] { b->set_alpha(1.5f); }, "sx_pfb_clock_sync_cc: invalid alpha. Must be in [0,1]."},
        {[&] { b->set_beta(-1.0f); }, "sx_pfb_clock_sync_cc: invalid beta. Must be in [0,1]."},
    };
    // All four values are compared after each refusal, so a setter that stored its argument or
    // recomputed the gains before checking the range would fail here.
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, sxtest::refusal<std::out_of_range>(c.f));
        EXPECT_EQ(alpha, b->get_alpha());
        EXPECT_EQ(beta, b->get_beta());
        EXPECT_FLOAT_EQ(0.1f, b->get_loop_bandwidth());
        EXPECT_FLOAT_EQ(0.70710677f, b->get_damping_factor());
    }
    // The factory refuses a negative bandwidth with the same text as the setter. Too few taps for
    // the filters (1 tap for 2) and a filter count of 0 give invalid_argument instead.
    EXPECT_EQ("sx_pfb_clock_sync_cc: invalid bandwidth. Must be >= 0.",
              sxtest::refusal<std::out_of_range>([] {
                  sx_make_pfb_clock_sync_ccf(4, -1, {1, 2}, 2, 0, 1.5f, 1);
              }));
    EXPECT_THROW(sx_make_pfb_clock_sync_ccf(4, 0.1f, {1}, 2, 0, 1.5f, 1), std::invalid_argument);
    EXPECT_THROW(sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 2}, 0, 0, 1.5f, 1), std::invalid_argument);
    // An osps of 0 is refused by the base class, whose method name is the whole message, so a
    // change to how osps reaches set_output_multiple shows up here.
    EXPECT_EQ("sx_block::set_output_multiple", sxtest::refusal<std::invalid_argument>([] {
                  sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 2}, 2, 0, 1.5f, 0);
              }));
}

TEST(PfbClockSyncCcf, TapsDerivativeAndText)
{
    std::vector<float> d;
    sx_pfb_clock_sync_ccf::create_diff_taps({1, 2, 3}, d);
    // The end taps are 0 and an inner tap is the difference of its two neighbours times a scale
    // taken from the whole prototype: here 3 - 1 = 2, times 4, gives 8. With two taps there is no
    // inner tap, so the result is all 0.
    EXPECT_EQ(std::vector<float>({0, 8, 0}), d);
    d.clear();
    sx_pfb_clock_sync_ccf::create_diff_taps({1, 2}, d);
    EXPECT_EQ(std::vector<float>({0, 0}), d);

    auto b = sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 3, 2, 4}, 2, 0, 1.5f, 1);
    // Row i takes every second tap starting at i: {1, 3, 2, 4} splits into {1, 2} and {3, 4}. The
    // derivative {0, 10, 10, 0} splits the same way into {0, 10} and {10, 0}.
    EXPECT_EQ(sx_polyphase_rows({{1, 2}, {3, 4}}), b->get_taps());
    EXPECT_EQ("[ [1.0000e+00, 2.0000e+00],[3.0000e+00, 4.0000e+00], ]\n", b->get_taps_as_string());
    EXPECT_EQ(std::vector<float>({3, 4}), b->get_channel_taps(1));
    // Derivative of {1, 3, 2, 4}: s = 10, taps {0, 10, 10, 0}.
    EXPECT_EQ(sx_polyphase_rows({{0, 10}, {10, 0}}), b->get_diff_taps());
    EXPECT_EQ(std::vector<float>({10, 0}), b->get_diff_channel_taps(1));
    EXPECT_EQ("[ [0.0000e+00, 1.0000e+01],[1.0000e+01, 0.0000e+00], ]\n",
              b->get_diff_taps_as_string());
    EXPECT_EQ(4u + 2u, b->history());
    // With 2 filters the valid channels are 0 and 1, so these are the nearest indices outside the
    // range on either side.
    for (int c : {-1, 2}) {
        EXPECT_THROW(b->get_channel_taps(c), std::out_of_range);
        EXPECT_THROW(b->get_diff_channel_taps(c), std::out_of_range);
    }
    // One tap per branch and three per branch exercise the separators of the text: none inside a
    // row of one, and a comma with a space between the taps of longer rows.
    auto one = sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 2, 3}, 3, 0, 1.5f, 1);
    EXPECT_EQ("[ [1.0000e+00],[2.0000e+00],[3.0000e+00], ]\n", one->get_taps_as_string());
    auto three = sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 2, 3, 4, 5, 6}, 2, 0, 1.5f, 1);
    EXPECT_EQ("[ [1.0000e+00, 3.0000e+00, 5.0000e+00],[2.0000e+00, 4.0000e+00, 6.0000e+00], ]\n",
              three->get_taps_as_string());
    // The complex block accepts one output, the symbols alone, or four, the symbols with all three
    // loop streams, and nothing between.
    EXPECT_TRUE(b->check_topology(1, 1));
    EXPECT_TRUE(b->check_topology(1, 4));
    EXPECT_FALSE(b->check_topology(1, 2));
    EXPECT_FALSE(b->check_topology(1, 3));
}

TEST(PfbClockSyncCcf, ZeroGainsWalkTheBranchesAtTheSymbolRate)
{
    // sps 2.5 with 32 filters: k grows by 16 per symbol and wraps every
    // second one, so the input advances 5 items per 2 symbols.
    auto b = make_c(2.5, 0, std::vector<float>(64, 1.0f), 32, 0, 1.5f, 1);
    std::vector<sx_complex> in(400, sx_complex(1, 0));
    outputs<sx_complex> o;
    // Starting at -1 lets the check for 0 tell a call that reported 0 consumed from one that never
    // set the value.
    int consumed = -1;
    EXPECT_EQ(0, call(*b, in.data(), 400, 100, o, 1, &consumed));
    EXPECT_EQ(0, consumed);
    ASSERT_EQ(99, call(*b, in.data(), 400, 100, o, 1, &consumed));
    // 99 symbols of 2 items, 49 wraps; the 100th symbol, written but not
    // counted, is finished by the next call. The item before the next
    // position stays unconsumed.
    EXPECT_EQ(99 * 2 + 49 - 1, consumed);
    // The clip: rate_f = 0.5 with a maximum deviation of 0.3.
    auto clip = make_c(2.25, 0, std::vector<float>(4, 1.0f), 2, 0, 0.3f, 1);
    EXPECT_FLOAT_EQ(0.5f, clip->get_clock_rate());
    call(*clip, in.data(), 400, 10, o, 1, &consumed);
    call(*clip, in.data(), 400, 10, o, 1, &consumed);
    EXPECT_FLOAT_EQ(0.3f, clip->get_clock_rate());
}

TEST(PfbClockSyncCcf, ExtraOutputsCoverEveryPositionOfASymbol)
{
    auto b = make_c(4, 0.05f, sxtest::noise<float>(64, 3), 16, 0.5f, 1.5f, 2, 4);
    std::vector<sx_complex> in = sxtest::noise<sx_complex>(300, 4);
    outputs<sx_complex> o;
    int consumed;
    call(*b, in.data(), 300, 40, o, 4, &consumed);
    // With osps 2 the last symbol, written but not counted, takes two positions, so 40 requested
    // outputs return 38. The loop below still checks all 40, as the uncounted pair must be written
    // too.
    ASSERT_EQ(38, call(*b, in.data(), 300, 40, o, 4, &consumed));
    for (int i = 0; i < 40; i++) {
        EXPECT_TRUE(finite(o.sym[i]) && finite(o.err[i]) && finite(o.rate[i]) && finite(o.phase[i]))
            << i;
    }
    // Positions 2 and 3 belong to the same symbol. The loop updates once per symbol, so its error
    // and rate repeat over both positions.
    EXPECT_EQ(o.err[2], o.err[3]);
    EXPECT_EQ(o.rate[2], o.rate[3]);
}

TEST(PfbClockSyncFff, GainDerivativeAndText)
{
    // The vector starts with an old value in it, so the size check below shows that the float
    // version replaces the contents instead of appending to them.
    std::vector<float> d = {7};
    sx_pfb_clock_sync_fff::create_diff_taps({1, 2, 4, 7}, d);
    ASSERT_EQ(4u, d.size());
    EXPECT_EQ(0, d[0]);
    // The inner differences are 4 - 1 = 3 and 7 - 2 = 5, and both are divided by the largest, 5.
    // This scaling differs from the complex block's, so the two create_diff_taps are not
    // interchangeable.
    EXPECT_FLOAT_EQ(0.6f, d[1]);
    EXPECT_FLOAT_EQ(1.0f, d[2]);
    EXPECT_EQ(0, d[3]);
    sx_pfb_clock_sync_fff::create_diff_taps({4, 2, 1}, d);
    ASSERT_EQ(3u, d.size());
    // The only inner difference is 1 - 4 = -3. No positive difference raises the divisor, so it
    // stays at a tiny floor: -3 / 1e-20 = -3e20.
    EXPECT_FLOAT_EQ(-3e20f, d[1]);
    // A single tap also yields two zeros, so the derivative can be longer than the prototype it
    // came from.
    for (const std::vector<float>& h : {std::vector<float>{5}, std::vector<float>{5, 6}}) {
        sx_pfb_clock_sync_fff::create_diff_taps(h, d);
        EXPECT_EQ(std::vector<float>({0, 0}), d);
    }

    // Reversed rows: row 0 holds branch 1 (h[1], h[3], h[5]).
    auto b = sx_make_pfb_clock_sync_fff(4, 0.5f, {4, 1, 5, 2, 6, 3}, 2, 0, 1.5f);
    EXPECT_EQ("pfb_clock_sync_fff", b->name());
    EXPECT_EQ(std::vector<float>({1, 2, 3}), b->channel_taps(0));
    // The float block prints a space only after the first comma of a row, unlike the complex
    // block's text, and the comparison is exact.
    EXPECT_EQ("[ [1.0000e+00, 2.0000e+00,3.0000e+00],[4.0000e+00, 5.0000e+00,6.0000e+00], ]\n",
              sxtest::captured_stdout([&] { b->print_taps(); }));
    EXPECT_THROW(b->channel_taps(2), std::out_of_range);
    EXPECT_THROW(b->diff_channel_taps(-1), std::out_of_range);
    auto one = sx_make_pfb_clock_sync_fff(4, 0.5f, {1, 2}, 2, 0, 1.5f);
    EXPECT_EQ("[ [2.0000e+00],[1.0000e+00], ]\n",
              sxtest::captured_stdout([&] { one->print_taps(); }));
    EXPECT_EQ("[ [0.0000e+00],[0.0000e+00], ]\n",
              sxtest::captured_stdout([&] { one->print_diff_taps(); }));
    EXPECT_FALSE(b->check_topology(1, 2));
    EXPECT_TRUE(b->check_topology(1, 4));
    EXPECT_THROW(sx_make_pfb_clock_sync_fff(4, 0.5f, {}, 2, 0, 1.5f), std::invalid_argument);
    EXPECT_THROW(sx_make_pfb_clock_sync_fff(4, 0.5f, {1}, 0, 0, 1.5f), std::invalid_argument);

    // gain 0.5: alpha 0.5 and beta 0.0625, read from the loop's own outputs.
    auto g = make_f(4, 0.5f, sxtest::noise<float>(40, 5), 8, 3.5f, 10.0f, 4);
    std::vector<float> in = sxtest::noise<float>(200, 6);
    for (float& v : in)
        v *= 0.1f;
    outputs<float> o;
    int consumed;
    call(*g, in.data(), 200, 20, o, 4, &consumed);
    ASSERT_EQ(20, call(*g, in.data(), 200, 20, o, 4, &consumed));
    EXPECT_EQ(80 - 1, consumed);
    // Starts at 1 because both recurrences need the values of the previous symbol.
    for (int i = 1; i < 20; i++) {
        EXPECT_NEAR(0.0625f * o.err[i], o.rate[i] - o.rate[i - 1], 1e-6) << i;
        // The phase output is recorded before wrapping, while the next step starts from the
        // wrapped value. With 8 filters a recorded 9.5 goes on from 1.5, and -0.5 from 7.5.
        float k = o.phase[i - 1];
        while (k >= 8)
            k -= 8;
        while (k < 0)
            k += 8;
        // The phase advances by the rate as it stood before this symbol's update, hence rate[i -
        // 1]; using rate[i] would be off by 0.0625 times the error.
        EXPECT_NEAR(k + 0.5f * o.err[i] + o.rate[i - 1], o.phase[i], 1e-5) << i;
    }
}

TEST(PfbClockSyncFff, ZeroGainUsesTheInitialBranchThroughout)
{
    // sps 4: the input advances by 4 per output, each from branch 2.
    std::vector<float> taps(24);
    // Each tap equals its own index, so the output names the branch used: branch 2 of 4 holds taps
    // 2, 6, 10, 14, 18 and 22, and an input of ones returns their sum, 72.
    for (int i = 0; i < 24; i++)
        taps[i] = static_cast<float>(i);
    auto b = make_f(4, 0, taps, 4, 2.0f, 1.5f);
    std::vector<float> in(100, 1.0f);
    outputs<float> o;
    int consumed;
    EXPECT_EQ(0, call(*b, in.data(), 100, 10, o, 1, &consumed));
    ASSERT_EQ(10, call(*b, in.data(), 100, 10, o, 1, &consumed));
    EXPECT_EQ(40 - 1, consumed); // the item before the next position stays
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(2 + 6 + 10 + 14 + 18 + 22, o.sym[i]) << i;
}

namespace {

// The cases of both synchronisers' read bounds: samples per symbol, taps per
// branch, outputs per symbol (the float one takes 1), filters.
struct bound_case {
    double sps;
    unsigned taps_per_branch;
    int osps;
    unsigned nfilt;
};

// Whole and fractional rates are mixed with short and long branches, since the reach of a read
// depends on both the step per symbol and the taps per branch.
const bound_case k_bound_cases[] = {
    {8, 2, 1, 32}, {8, 2, 2, 16}, {8.7, 1, 1, 8},  {5.5, 3, 2, 8},
    {4, 4, 1, 32}, {2, 8, 1, 32}, {3.3, 6, 3, 16},
};

// Runs the block over a stream by direct calls of varied sizes, each
// offered what is left with NaN past it; every call must stay within its
// input and every output be finite. Returns the outputs.
template <class T, class B> std::vector<T> run_bounded(B& b, const std::vector<T>& x, int osps)
{
    // One output buffer for the whole run: a call resumes a symbol whose
    // first outputs an earlier call wrote but did not count.
    std::vector<T> got(x.size() * 2 + 256, T(k_nan));
    size_t pos = 0, produced = 0;
    // The sizes run from a single output to 200. The loop below has no limit on its number of
    // calls, so it ends only because some size in the cycle makes progress.
    int sizes[] = {1, 7, 64, 3, 200};
    for (int k = 0; pos + 64 < x.size(); k++) {
        const int nin = std::min<int>(static_cast<int>(x.size() - pos), 40 + 13 * (k % 9));
        std::vector<T> window(x.begin() + pos, x.begin() + pos + nin);
        // The 64 NaN items past nin lie within the vector, so a read too far does not leave the
        // allocation but turns the output NaN.
        window.resize(nin + 64, T(k_nan));
        // Rounds the request down to a multiple of osps, but never below one symbol: with osps 3,
        // a size of 7 becomes 6 and a size of 1 becomes 3.
        const int n = std::max(sizes[k % 5] / osps, 1) * osps;
        int consumed = 0;
        const int r = sxtest::call_general_work(b, n, {nin}, {window.data()},
                                                {got.data() + produced}, &consumed);
        EXPECT_GE(r, 0);
        EXPECT_LE(consumed, nin);
        for (int i = 0; i < r; i++)
            EXPECT_TRUE(finite(got[produced + i])) << "call " << k << " output " << i;
        // Stops at the first bad result. Consuming more than was offered could push pos past the
        // end, where x.size() - pos wraps to a huge unsigned value.
        if (r < 0 || consumed > nin || (r > 0 && !finite(got[produced])))
            break;
        produced += r;
        pos += consumed;
    }
    got.resize(produced);
    return got;
}

} // namespace

TEST(PfbClockSyncBounds, NoCallReadsOrConsumesBeyondItsInput)
{
    for (const bound_case& c : k_bound_cases) {
        SCOPED_TRACE("sps " + std::to_string(c.sps) + " taps " + std::to_string(c.taps_per_branch) +
                     " osps " + std::to_string(c.osps));
        std::vector<float> taps = sxtest::noise<float>(c.taps_per_branch * c.nfilt, 3);
        auto bc = make_c(c.sps, 0.2f, taps, c.nfilt, 0, 1.5f, c.osps);
        std::vector<sx_complex> xc = sxtest::noise<sx_complex>(3000, 4);
        std::vector<sx_complex> yc = run_bounded(*bc, xc, c.osps);
        // 3000 items would give 3000 / sps symbols; counting only 2200 leaves room for the unread
        // tail and for the loop's drift. At 8 samples per symbol that is at least 275 of 375.
        EXPECT_GE(yc.size(), static_cast<size_t>(2200 / c.sps * c.osps));
        auto bf = make_f(c.sps, 0.2f, taps, c.nfilt, 0, 1.5f);
        std::vector<float> xf = sxtest::noise<float>(3000, 5);
        std::vector<float> yf = run_bounded(*bf, xf, 1);
        EXPECT_GE(yf.size(), static_cast<size_t>(2200 / c.sps));
    }
}

TEST(PfbClockSyncBounds, NegativePhaseNeverReadsBeforeTheWindow)
{
    // Both windows begin 8 items into their buffers, behind NaN. A start phase of -1 asks for a
    // position just before the first item, and a read there would reach the NaN and spoil the
    // outputs.
    std::vector<float> taps = sxtest::noise<float>(4 * 16, 8);
    std::vector<sx_complex> xc(200 + 8, sx_complex(k_nan, k_nan));
    std::vector<float> xf(200 + 8, k_nan);
    std::vector<sx_complex> c = sxtest::noise<sx_complex>(200, 9);
    std::vector<float> f = sxtest::noise<float>(200, 10);
    std::copy(c.begin(), c.end(), xc.begin() + 8);
    std::copy(f.begin(), f.end(), xf.begin() + 8);
    auto bc = make_c(4, 0.1f, taps, 16, -1.0f, 1.5f, 1);
    auto bf = make_f(4, 0.1f, taps, 16, -1.0f, 1.5f);
    outputs<sx_complex> oc;
    outputs<float> of;
    int consumed;
    call(*bc, xc.data() + 8, 200, 20, oc, 1, &consumed);
    call(*bf, xf.data() + 8, 200, 20, of, 1, &consumed);
    ASSERT_EQ(19, call(*bc, xc.data() + 8, 200, 20, oc, 1, &consumed));
    ASSERT_EQ(20, call(*bf, xf.data() + 8, 200, 20, of, 1, &consumed));
    // The complex block returned 19, its last symbol not being counted, so the shared loop stops
    // at 19 although the float block returned 20.
    for (int i = 0; i < 19; i++)
        EXPECT_TRUE(finite(oc.sym[i]) && finite(of.sym[i])) << i;
}

namespace {

// Runs the block by direct calls over all of x and returns the phase of
// every symbol (the fourth output). One set of output buffers serves the
// whole run: a call resumes a symbol whose first outputs an earlier call
// wrote but did not count.
template <class T, class B> std::vector<float> phases_over(B& b, const std::vector<T>& x)
{
    std::vector<T> sym(x.size() + 256, T(k_nan));
    std::vector<float> err(sym.size(), k_nan), rate(sym.size(), k_nan), phase(sym.size(), k_nan);
    size_t pos = 0, produced = 0;
    // The limit of 10000 calls ends the run even if the block stops consuming, so a stuck loop
    // fails the length check in the caller instead of hanging.
    for (int k = 0; k < 10000 && pos + 64 < x.size(); k++) {
        int consumed = 0;
        const int n =
            sxtest::call_general_work(b, 64, {static_cast<int>(x.size() - pos)}, {x.data() + pos},
                                      {sym.data() + produced, err.data() + produced,
                                       rate.data() + produced, phase.data() + produced},
                                      &consumed);
        EXPECT_GE(n, 0);
        produced += static_cast<size_t>(std::max(n, 0));
        pos += static_cast<size_t>(consumed);
    }
    phase.resize(produced);
    return phase;
}

} // namespace

TEST(PfbClockSyncBounds, LoopRecoversFromNaNInput)
{
    // A burst of NaN samples turns the error, rate and phase NaN; the walk
    // then restarts the phase and the rate at 0 instead of running through
    // every int for each symbol, and the loop locks again on what follows.
    std::vector<float> taps = sxtest::noise<float>(4 * 16, 8);
    for (float& t : taps)
        t *= 0.2f;
    std::vector<sx_complex> xc = sxtest::noise<sx_complex>(3000, 9);
    std::vector<float> xf = sxtest::noise<float>(3000, 10);
    // The burst covers 40 items, about 10 symbols, and sits early enough to leave more than 2500
    // items for recovery.
    std::fill(xc.begin() + 400, xc.begin() + 440, sx_complex(k_nan, k_nan));
    std::fill(xf.begin() + 400, xf.begin() + 440, k_nan);
    auto bc = make_c(4, 0.1f, taps, 16, 0, 1.5f, 1, 4);
    auto bf = make_f(4, 0.1f, taps, 16, 0, 1.5f, 4);
    const std::vector<float> pc = phases_over(*bc, xc);
    const std::vector<float> pf = phases_over(*bf, xf);
    for (const std::vector<float>* p : {&pc, &pf}) {
        // 3000 items at 4 per symbol give about 750 symbols, so more than 600 means the walk went
        // on past the burst.
        ASSERT_GT(p->size(), 600u);
        // The last 200 symbols span about 800 items, far beyond the burst. The limit of 64 is four
        // turns of the 16 filters, and the comparison is false for NaN, so a phase that stayed NaN
        // fails as well.
        for (size_t i = p->size() - 200; i < p->size(); i++)
            EXPECT_TRUE(std::fabs((*p)[i]) < 64.0f)
                << (p == &pc ? "ccf " : "fff ") << i << " " << (*p)[i];
    }
}

TEST(PfbClockSyncBounds, AbsurdSpsIsRefused)
{
    // 1e7 would still fit in an int, so the accepted range is narrower than the conversion alone
    // requires; the values of 1e30 and -1e30 lie outside int on both sides.
    for (double sps : {1e7, 1e30, -1e30}) {
        EXPECT_THROW(sx_make_pfb_clock_sync_ccf(sps, 0.1f, {1, 2, 3, 4}, 2, 0, 1.5f, 1),
                     std::invalid_argument);
        EXPECT_THROW(sx_make_pfb_clock_sync_fff(sps, 0.1f, {1, 2, 3, 4}, 2, 0, 1.5f),
                     std::invalid_argument);
    }
}

namespace {

// Takes the scheduler's name as its parameter, so each TEST_P on it runs once per name listed at
// the end.
class PfbClockSyncGraph : public sxtest::SchedulerTest {};

// Runs x once through the block, with cap passed to the scheduler's run, and returns what the sink
// gathered. The block keeps its loop state, so runs that are to be compared each need a new block.
template <class T, class B, class Src, class Sink>
std::vector<T> run_graph(B block, Src make_src, Sink make_sink, const std::vector<T>& x, int cap)
{
    sx_top_block_sptr tb = sx_make_top_block("clock_sync");
    auto sink = make_sink(1);
    tb->connect(make_src(x, false, 1), 0, block, 0);
    tb->connect(block, 0, sink, 0);
    tb->run(cap);
    return sink->data();
}

} // namespace

TEST_P(PfbClockSyncGraph, OutputDoesNotDependOnCallSizes)
{
    for (const bound_case& c : k_bound_cases) {
        SCOPED_TRACE("sps " + std::to_string(c.sps) + " taps " + std::to_string(c.taps_per_branch));
        // Small taps keep the loop's steps small: a phase that wraps below 0
        // steps back one item at most, which any call can take.
        std::vector<float> taps = sxtest::noise<float>(c.taps_per_branch * c.nfilt, 3);
        for (float& t : taps)
            t *= 0.2f;
        std::vector<sx_complex> xc = sxtest::noise<sx_complex>(3000, 4);
        std::vector<float> xf = sxtest::noise<float>(3000, 5);
        std::vector<sx_complex> cref;
        std::vector<float> fref;
        for (int cap : sxtest::k_call_caps) {
            auto yc =
                run_graph(sx_make_pfb_clock_sync_ccf(c.sps, 0.2f, taps, c.nfilt, 0, 1.5f, c.osps),
                          sx_make_vector_source_c, sx_make_vector_sink_c, xc, cap);
            auto yf = run_graph(sx_make_pfb_clock_sync_fff(c.sps, 0.2f, taps, c.nfilt, 0, 1.5f),
                                sx_make_vector_source_f, sx_make_vector_sink_f, xf, cap);
            // The first cap supplies the reference, and later caps are compared with it. The
            // minimum lengths are checked here so that the comparison cannot pass on empty output.
            if (cref.empty()) {
                cref = yc;
                fref = yf;
                EXPECT_GE(cref.size(), static_cast<size_t>(2200 / c.sps * c.osps));
                EXPECT_GE(fref.size(), static_cast<size_t>(2200 / c.sps));
                continue;
            }
            // A graph's last symbols depend on where the input ends; the
            // common part must be the same.
            const size_t nc = std::min(cref.size(), yc.size());
            const size_t nf = std::min(fref.size(), yf.size());
            // A run may fall short of the reference by two symbols at most, that is 2 * osps
            // outputs.
            EXPECT_GE(nc + 2 * c.osps, cref.size());
            // The comparison is exact, with no tolerance: splitting the work differently must not
            // change even the rounding.
            EXPECT_TRUE(std::equal(cref.begin(), cref.begin() + nc, yc.begin())) << cap;
            EXPECT_TRUE(std::equal(fref.begin(), fref.begin() + nf, yf.begin())) << cap;
        }
    }
}

TEST_P(PfbClockSyncGraph, TwoOutputsAreRefused)
{
    sx_top_block_sptr tb = sx_make_top_block("clock_sync_two");
    auto b = sx_make_pfb_clock_sync_ccf(4, 0.1f, {1, 2, 3, 4}, 2, 0, 1.5f, 1);
    tb->connect(sx_make_vector_source_c(std::vector<sx_complex>(100), false, 1), 0, b, 0);
    tb->connect(b, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->connect(b, 1, sx_make_null_sink(sizeof(float)), 0);
    // Each connect is accepted; the refusal comes from run, as check_topology is false for two
    // outputs.
    EXPECT_THROW(tb->run(), std::runtime_error);
}

TEST_P(PfbClockSyncGraph, BpskSymbolsSettleAtTheirAmplitude)
{
    const int sps = 4, nfilt = 32, nsym = 1500;
    // The scheduler's name is part of the tag, so the two instances do not overwrite each other's
    // generated files.
    const std::string tag = std::string("clock_bpsk_") + GetParam();
    sxtest::run_oracle("pfb.py", "rrc " + tag + " " + std::to_string(sps) + " " +
                                     std::to_string(nfilt) + " " + std::to_string(nsym) + " 1.7 4");
    std::vector<sx_complex> x = sxtest::read_vector<sx_complex>(tag + ".x");
    std::vector<float> taps = sxtest::read_vector<float>(tag + ".taps");
    // The complex loop's error scales with the cube of the prototype's gain
    // (the derivative is multiplied by its energy): gain 4 and bandwidth
    // 0.03 settle within a few hundred symbols.
    auto b = sx_make_pfb_clock_sync_ccf(sps, 0.03f, taps, nfilt, nfilt / 2, 1.5f, 1);
    std::vector<sx_complex> y =
        run_graph(b, sx_make_vector_source_c, sx_make_vector_sink_c, x, 100000);
    ASSERT_GE(y.size(), static_cast<size_t>(nsym - 20));
    std::vector<float> mags;
    // The first 500 symbols are left to the loop for settling and the last 20 are dropped as the
    // end of the input. The ASSERT_GE above keeps y.size() - 20 from wrapping below 0.
    for (size_t i = 500; i < y.size() - 20; i++)
        mags.push_back(std::fabs(y[i].real()));
    std::vector<float> sorted = mags;
    std::sort(sorted.begin(), sorted.end());
    // The median serves as the reference amplitude, since a few badly timed symbols would shift a
    // mean. Magnitudes are used because the symbols take both signs.
    const float amp = sorted[sorted.size() / 2];
    EXPECT_GT(amp, 0);
    for (size_t i = 0; i < mags.size(); i++)
        ASSERT_NEAR(amp, mags[i], 0.2 * amp) << "symbol " << i + 500;

    // The float synchroniser on the real part of the same stream.
    std::vector<float> xr(x.size());
    for (size_t i = 0; i < x.size(); i++)
        xr[i] = x[i].real();
    // The fourth argument's predecessor, 0.15, is a gain rather than a bandwidth. This block
    // scales its derivative by its peak, so the cube rule of the complex loop does not carry over
    // and the value is chosen separately.
    auto f = sx_make_pfb_clock_sync_fff(sps, 0.15f, taps, nfilt, nfilt / 2, 1.5f);
    std::vector<float> yr =
        run_graph(f, sx_make_vector_source_f, sx_make_vector_sink_f, xr, 100000);
    ASSERT_GE(yr.size(), static_cast<size_t>(nsym - 20));
    mags.clear();
    for (size_t i = 500; i < yr.size() - 20; i++)
        mags.push_back(std::fabs(yr[i]));
    sorted = mags;
    std::sort(sorted.begin(), sorted.end());
    const float ampr = sorted[sorted.size() / 2];
    for (size_t i = 0; i < mags.size(); i++)
        ASSERT_NEAR(ampr, mags[i], 0.2 * ampr) << "symbol " << i + 500;
}

TEST_P(PfbClockSyncGraph, GainsChangeWhileTheGraphRuns)
{
    sx_top_block_sptr tb = sx_make_top_block("clock_live");
    auto b = sx_make_pfb_clock_sync_ccf(4, 0.05f, sxtest::noise<float>(64, 1), 16, 0, 1.5f, 1);
    auto head = sx_make_head(sizeof(sx_complex), 20000);
    // The source repeats, because 4096 items give only about 1024 symbols at 4 per symbol while
    // head waits for 20000 before it ends the graph.
    tb->connect(sx_make_vector_source_c(sxtest::noise<sx_complex>(4096, 2), true, 1), 0, b, 0);
    tb->connect(b, 0, head, 0);
    tb->connect(head, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->start();
    std::atomic<bool> done(false);
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++) {
            // The bandwidth cycles through 0 to 0.04 and the damping through 0.5 to 0.7, all in
            // range. That matters because an exception leaving this thread would end the whole
            // program.
            b->set_loop_bandwidth(0.01f * (i % 5));
            b->set_damping_factor(0.5f + 0.1f * (i % 3));
            // These come after the two setters above, which recompute alpha and beta and would
            // otherwise replace the values set here.
            b->set_alpha(0.1f);
            b->set_beta(0.01f);
            b->get_alpha();
            b->get_beta();
            b->get_clock_rate();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    tb->wait();
    // The flag is raised only after the graph has ended, so the setters overlap the whole run. The
    // join must follow before b and done leave scope, as the thread holds references to both.
    done = true;
    setter.join();
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, PfbClockSyncGraph, ::testing::Values("TPB", "STS"));
