#include <atsc_bit_timing_loop.h>
#include <atsci_sssr.h>

#include <oracle.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

TEST(SegSyncIntegrator, ClampsAndFindsTheLowestMaximum)
{
    sssr::seg_sync_integrator in;
    int v = 99;
    EXPECT_EQ(in.find_max(&v), 0);
    EXPECT_EQ(v, -16);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(in.update(-1, 7), -16);
    for (int i = 0; i < 20; i++)
        in.update(2, 7);
    EXPECT_EQ(in.update(2, 7), 15);
    in.update(31, 100);
    EXPECT_EQ(in.find_max(&v), 7); // 7 and 100 both hold 15
    EXPECT_EQ(v, 15);
    in.reset();
    EXPECT_EQ(in.find_max(&v), 0);
    EXPECT_EQ(v, -16);
}

namespace {

// Segments of the sync and random data levels at the symbol rate.
std::vector<float> segments(int n, std::mt19937& rng)
{
    std::vector<float> s;
    for (int k = 0; k < n; k++) {
        s.insert(s.end(), {5.0f, -5.0f, -5.0f, 5.0f});
        for (int i = 0; i < 828; i++)
            s.push_back(static_cast<float>(2 * static_cast<int>(rng() % 8) - 7));
    }
    return s;
}

} // namespace

TEST(Sssr, LocksAfterElevenSegmentsAndIndexesTheSync)
{
    std::mt19937 rng(11);
    // Start in the middle of a segment.
    auto s = segments(20, rng);
    s.erase(s.begin(), s.begin() + 300);
    atsci_sssr sssr;
    int first_locked = -1;
    for (size_t n = 0; n < s.size(); n++) {
        bool locked;
        int index;
        double adjust;
        sssr.update(s[n], &locked, &index, &adjust);
        if (locked && first_locked < 0)
            first_locked = static_cast<int>(n);
        if (locked) {
            ASSERT_EQ(index, static_cast<int>((n + 300) % 832)) << n;
        }
    }
    ASSERT_GE(first_locked, 0);
    EXPECT_GE(first_locked, 11 * 832 - 1);
}

TEST(Interpolator, AdvancesByTheRatioAndStopsShortOfTheTaps)
{
    atsci_interpolator interp(ratio_of_rx_clock_to_symbol_freq);
    std::vector<float> in(1000, 1.0f);
    int index = 0;
    float out;
    int n = 0;
    while (interp.update(in.data(), static_cast<int>(in.size()), &index, 0.0, &out))
        n++;
    EXPECT_GT(index + 8, 1000);
    EXPECT_LE(index, 1000 - 8 + 2);
    // 0.5 plus n ratios, whole part.
    EXPECT_EQ(index, static_cast<int>(std::floor(0.5 + n * ratio_of_rx_clock_to_symbol_freq)));
    const int before = index;
    EXPECT_FALSE(interp.update(in.data(), static_cast<int>(in.size()), &index, 0.0, &out));
    EXPECT_EQ(index, before);
}

// Adjustments that no signal gives (levels far off, NaN, infinities), kept
// up: the index stays inside the input and moves forward by one to three
// samples (the ratio, about 1.78, corrected by at most half a sample).
// Beyond the limit of 0.5 / (0.01 / 832) = 41600 an adjustment acts as the
// limit, NaN as none.
TEST(Interpolator, AnyAdjustmentKeepsTheIndexInsideTheInput)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double adjustment;
        double acts_as;
    } cases[] = {{4.9e33, 41600.0}, {-4.9e33, -41600.0}, {1e300, 41600.0},
                 {-1e6, -41600.0},  {1e6, 41600.0},      {inf, 41600.0},
                 {-inf, -41600.0},  {std::nan(""), 0.0}, {-41600.0, -41600.0}};
    std::vector<float> in(4000, 1.0f);
    const int ninputs = static_cast<int>(in.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adjustment);
        atsci_interpolator interp(ratio_of_rx_clock_to_symbol_freq);
        atsci_interpolator reference(ratio_of_rx_clock_to_symbol_freq);
        int index = 0, ref_index = 0;
        for (int k = 0; k < 50000; k++) {
            float out, ref_out;
            const int before = index;
            if (!interp.update(in.data(), ninputs, &index, c.adjustment, &out)) {
                // Start over at the head of the input, as the next call would.
                ASSERT_GT(index + 8, ninputs);
                index = ref_index = 0;
                continue;
            }
            // Checked before the next call can read at the new index.
            ASSERT_GE(index - before, 1) << k;
            ASSERT_LE(index - before, 3) << k;
            ASSERT_NEAR(out, 1.0f, 1e-3f) << k;
            ASSERT_TRUE(reference.update(in.data(), ninputs, &ref_index, c.acts_as, &ref_out));
            ASSERT_EQ(index, ref_index) << k;
            ASSERT_EQ(out, ref_out) << k;
        }
    }
}

TEST(BitTimingLoop, ForecastAsksForTheRatioAndSlack)
{
    auto b = atsc_make_bit_timing_loop();
    EXPECT_EQ(b->name(), "atsc_bit_timing_loop");
    std::vector<int> need(1);
    for (int n : {1, 100, 8192}) {
        b->forecast(n, need);
        EXPECT_EQ(need[0], static_cast<int>(n * ratio_of_rx_clock_to_symbol_freq) + 1499);
    }
}

namespace {
class BitTimingGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};
} // namespace

// Symbols brought to 19.2 MS/s by a polyphase resampler: the loop locks
// and gives back the signs that were sent.
TEST_P(BitTimingGraph, LocksOnResampledSymbolsAndKeepsTheirSigns)
{
    const int nseg = 40;
    // Files of their own per scheduler: both test processes may run at once.
    const std::string prefix = std::string("baseband_") + GetParam() + "_";
    sxtest::run_oracle("atsc_vsb_baseband.py", std::to_string(nseg) + " 5 " + prefix);
    const auto sent = sxtest::read_vector<float>(prefix + "symbols.bin");
    const auto samples = sxtest::read_vector<float>(prefix + "samples.bin");
    for (int max : {7, 100000}) {
        SCOPED_TRACE(max);
        auto tb = sx_make_top_block("timing");
        auto src = sx_make_vector_source_f(samples, false, 1);
        auto loop = atsc_make_bit_timing_loop();
        auto syms = sx_make_vector_sink_f(1);
        auto tags = sx_make_vector_sink_i(1);
        tb->connect(src, 0, loop, 0);
        tb->connect(loop, 0, syms, 0);
        tb->connect(loop, 1, tags, 0);
        tb->run(max);
        const auto y = syms->data();
        const auto t = tags->data();
        ASSERT_EQ(y.size(), t.size());
        ASSERT_GT(y.size(), 30u * 832);
        // From the first locked segment start on, each segment's symbols
        // have the signs of the sent segment at the same place.
        size_t start = 0;
        while (start < t.size() && !((t[start] >> 20) & 1 && (t[start] & 0x3FF) == 0))
            start++;
        ASSERT_LT(start, 20u * 832);
        int agree = 0, total = 0;
        for (size_t n = start; n + 832 < y.size() && n < start + 15 * 832; n += 832) {
            ASSERT_EQ(t[n] & 0x3FF, 0) << n;
            // Which sent segment: the best match of signs.
            int best = -1, best_agree = -1;
            for (int m = 0; m < nseg; m++) {
                int a = 0;
                for (int i = 0; i < 832; i++)
                    a += (y[n + i] >= 0) == (sent[m * 832 + i] >= 0);
                if (a > best_agree) {
                    best_agree = a;
                    best = m;
                }
            }
            ASSERT_GE(best, 0);
            agree += best_agree;
            total += 832;
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(y[n + i] >= 0, i == 0 || i == 3) << n;
        }
        EXPECT_GT(agree, total * 99 / 100);
    }
    std::remove((sxtest::data_dir() + "/" + prefix + "symbols.bin").c_str());
    std::remove((sxtest::data_dir() + "/" + prefix + "samples.bin").c_str());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, BitTimingGraph, ::testing::Values("TPB", "STS"));
