#include <atsc_fpll.h>

#include <sx_fast_atan2f.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Reads the loop state of the block.
struct atsc_fpll_probe {
    static double phase(const atsc_fpll& b) { return b.nco.get_phase(); }
    static double freq(const atsc_fpll& b) { return b.nco.get_freq(); }
    static float gain(const atsc_fpll& b) { return b.agc_gain; }
    static void sincos(float x, float* s, float* c) { atsc_fpll::phase_sincos_of(x, s, c); }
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

// The loop's steps written out one by one, with the block's sine and cosine
// of the phase rounded to float. Gain, phase and output agree to the bit.
TEST(Fpll, FollowsTheStepsWithItsSineAndCosine)
{
    testing::internal::CaptureStdout();
    auto b = atsc_make_fpll();
    testing::internal::GetCapturedStdout();
    std::vector<float> in(200000);
    unsigned lcg = 1;
    for (size_t k = 0; k < in.size(); k++) {
        lcg = lcg * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(lcg >> 8) / (1 << 24) - 0.5) * 6;
        in[k] = static_cast<float>(1.5 * std::cos(2 * M_PI * 3065300.0 / 19.2e6 * k) + noise);
    }
    // Calls of several sizes, so that the state carries across them.
    std::vector<float> out;
    for (size_t k = 0, n = 1; k < in.size(); k += n, n = n * 3 % 4097) {
        n = std::min(n, in.size() - k);
        auto y = run(*b, std::vector<float>(in.begin() + k, in.begin() + k + n));
        out.insert(out.end(), y.begin(), y.end());
    }

    const float alpha = static_cast<float>(1.0 - std::exp(-1.0 / 96.0));
    const float one_minus_alpha = 1.0f - alpha;
    double phase = 0, inc = INITIAL_INC;
    float gain = 1.0f, fi = 0, fq = 0;
    for (size_t k = 0; k < in.size(); k++) {
        const float a = in[k] * gain;
        gain += (7.8125f - std::fabs(a)) * 2.5e-7f;
        phase += inc;
        while (phase > M_PI)
            phase -= 2 * M_PI;
        while (phase < -M_PI)
            phase += 2 * M_PI;
        float s, c;
        atsc_fpll_probe::sincos(static_cast<float>(phase), &s, &c);
        ASSERT_EQ(out[k], a * s) << k;
        fi = alpha * (a * s) + one_minus_alpha * fi;
        fq = alpha * (a * c) + one_minus_alpha * fq;
        float e = sx_fast_atan2f(fq, fi);
        e = std::max(-1.5707964f, std::min(1.5707964f, e));
        phase += static_cast<double>(0.001f * e);
        inc += static_cast<double>(2.5000003e-07f * e);
    }
    EXPECT_EQ(atsc_fpll_probe::phase(*b), phase);
    EXPECT_EQ(atsc_fpll_probe::freq(*b), inc);
    EXPECT_EQ(atsc_fpll_probe::gain(*b), gain);
    // The pilot 300 Hz off is locked.
    EXPECT_NEAR(inc, 2 * M_PI * 3065300.0 / 19.2e6, 2 * M_PI * 50 / 19.2e6);
}

// The sine and cosine lie within one unit in the last place of the exact
// values: over a dense sample of [-pi, pi] and every float close to the
// zeros and extremes, where the table's steps meet the quadrants.
TEST(Fpll, SineAndCosineAreWithinOneUnitInTheLastPlace)
{
    const auto ulp = [](double v) {
        const float f = std::fabs(static_cast<float>(v));
        return static_cast<double>(std::nextafter(f, 2.0f)) - f;
    };
    double worst = 0;
    long not_nearest = 0, n = 0;
    const float pi = static_cast<float>(M_PI);
    // The phase lies within [-pi, pi].
    const auto check = [&](float x) {
        if (std::fabs(x) > pi)
            return;
        float s, c;
        atsc_fpll_probe::sincos(x, &s, &c);
        const double es = std::sin(static_cast<double>(x));
        const double ec = std::cos(static_cast<double>(x));
        worst = std::max({worst, std::fabs(s - es) / ulp(es), std::fabs(c - ec) / ulp(ec)});
        not_nearest += (s != static_cast<float>(es)) + (c != static_cast<float>(ec));
        n += 2;
    };
    for (float x = -pi; x <= pi; x = std::nextafter(x, 4.0f) + 1e-6f * std::fabs(x) + 1e-9f)
        check(x);
    for (float centre : {-pi, -pi / 2, 0.0f, pi / 2, pi}) {
        for (float x = centre, y = centre, k = 0; k < 100000; k++) {
            check(x = std::nextafter(x, 4.0f));
            check(y = std::nextafter(y, -4.0f));
        }
        // Several steps to either side.
        for (float d = -0.06f; d <= 0.06f; d += 1.7e-7f)
            check(centre + d);
    }
    for (float x = 1e-30f; x < 0.1f; x *= 1.001f) {
        check(x);
        check(-x);
    }
    EXPECT_LT(worst, 1.0);
    // Mostly the nearest float, even in this sample crowded round the zeros.
    EXPECT_LT(not_nearest, n / 20);
}

// A NaN sample leaves the phase NaN: the sine and cosine of a NaN phase
// still read inside their tables (AddressSanitizer watches) and give NaN.
TEST(Fpll, ANanPhaseStaysInsideTheTables)
{
    testing::internal::CaptureStdout();
    auto b = atsc_make_fpll();
    testing::internal::GetCapturedStdout();
    std::vector<float> in(64, 1.0f);
    in[0] = std::nanf("");
    auto out = run(*b, in);
    EXPECT_TRUE(std::isnan(atsc_fpll_probe::phase(*b)));
    EXPECT_TRUE(std::isnan(out.back()));
}
