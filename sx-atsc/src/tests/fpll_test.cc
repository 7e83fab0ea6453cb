#include <atsc_fpll.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Reads the loop state of the block.
struct atsc_fpll_probe {
    static double phase(const atsc_fpll& b) { return b.nco.get_phase(); }
    static double freq(const atsc_fpll& b) { return b.nco.get_freq(); }
    static float gain(const atsc_fpll& b) { return b.agc_gain; }
};

namespace {

const double INITIAL_INC = 3065000.0 / 19200000.0 * 2 * M_PI;

std::vector<float> run(atsc_fpll& b, const std::vector<float>& in)
{
    std::vector<float> out(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(b.work(static_cast<int>(in.size()), ins, outs), static_cast<int>(in.size()));
    return out;
}

double wrapped(double x)
{
    return std::remainder(x, 2 * M_PI);
}

} // namespace

TEST(Fpll, EveryConstructionPrintsTheInitialFrequency)
{
    testing::internal::CaptureStdout();
    auto a = atsc_make_fpll();
    auto b = atsc_make_fpll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Setting initial_freq: 3065000.000000\nSetting initial_freq: 3065000.000000\n");
    EXPECT_EQ(a->name(), "atsc_fpll");
}

TEST(Fpll, ZeroInputOnlyTurnsTheOscillatorAndRaisesTheGain)
{
    testing::internal::CaptureStdout();
    auto b = atsc_make_fpll();
    testing::internal::GetCapturedStdout();
    const int n = 5000;
    auto out = run(*b, std::vector<float>(n, 0.0f));
    for (float x : out)
        ASSERT_EQ(x, 0.0f);
    EXPECT_NEAR(atsc_fpll_probe::phase(*b), wrapped(n * INITIAL_INC), 1e-9);
    EXPECT_LE(std::fabs(atsc_fpll_probe::phase(*b)), M_PI);
    EXPECT_EQ(atsc_fpll_probe::freq(*b), INITIAL_INC);
    // Each step adds 7.8125 times the rate, rounded to the float gain.
    EXPECT_NEAR(atsc_fpll_probe::gain(*b), 1.0 + n * 7.8125 * 2.5e-7, 5e-4);
    EXPECT_GT(atsc_fpll_probe::gain(*b), 1.009f);
}

TEST(Fpll, ClippedErrorMovesThePhaseByTheLimitTimesTheGain)
{
    testing::internal::CaptureStdout();
    auto b = atsc_make_fpll();
    testing::internal::GetCapturedStdout();
    // A negative first sample puts both mixing products below zero: the
    // error is near -pi + 0.57 and is clipped to -pi/2.
    run(*b, {-1.0f});
    const float limit = -1.5707964f; // the float pi / 2
    EXPECT_DOUBLE_EQ(atsc_fpll_probe::phase(*b), INITIAL_INC + static_cast<double>(0.001f * limit));
    EXPECT_DOUBLE_EQ(atsc_fpll_probe::freq(*b),
                     INITIAL_INC + static_cast<double>(2.5000003e-07f * limit));
}

// The float gain rises toward the reference until its steps fall below
// half a unit in the last place, a little short of it.
TEST(Fpll, ConstantInputDrivesTheGainTowardTheReference)
{
    testing::internal::CaptureStdout();
    auto b = atsc_make_fpll();
    testing::internal::GetCapturedStdout();
    std::vector<float> ones(1 << 20, 1.0f);
    float last = 1.0f;
    for (int i = 0; i < 12; i++) {
        run(*b, ones);
        const float g = atsc_fpll_probe::gain(*b);
        ASSERT_GE(g, last);
        ASSERT_LT(g, 7.8125f);
        last = g;
    }
    run(*b, ones);
    EXPECT_EQ(atsc_fpll_probe::gain(*b), last); // settled
    EXPECT_GT(last, 7.8125f * 0.85f);
}

TEST(Fpll, LocksOntoAPilotOffTheNominalFrequency)
{
    for (double offset : {-3000.0, 2000.0}) {
        SCOPED_TRACE(offset);
        testing::internal::CaptureStdout();
        auto b = atsc_make_fpll();
        testing::internal::GetCapturedStdout();
        const double f = 3065000.0 + offset;
        const double want = 2 * M_PI * f / 19200000.0;
        std::vector<float> in(1 << 20);
        long n = 0;
        for (int block = 0; block < 4; block++) {
            for (auto& x : in)
                x = static_cast<float>(std::cos(2 * M_PI * f / 19200000.0 * n++));
            run(*b, in);
        }
        EXPECT_NEAR(atsc_fpll_probe::freq(*b), want, 2 * M_PI * 20 / 19200000.0);
    }
}
