/*
 * Checks fixed-point phase arithmetic, its table-based sine, and the floating and fixed-point
 * oscillators built on such phases. A phase is a signed 32-bit integer in which the full range is
 * one turn, so integer overflow does the wrapping that the floating oscillator must do explicitly.
 * Reference values come from the standard sine and cosine in double precision, from an oracle
 * script for the table, and from the floating oscillator for the fixed one. The last test runs the
 * separate timing program and checks the layout of its output.
 */
#include <sx_fxpt.h>
#include <sx_fxpt_nco.h>
#include <sx_nco.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;

// The angle a phase stands for, exactly: p * pi / 2^31.
double angle_of(int32_t p)
{
    return p * PI / 2147483648.0;
}

// Difference of two angles, brought into [-pi, pi].
double angle_diff(double a, double b)
{
    return std::remainder(a - b, 2 * PI);
}

} // namespace

TEST(Fxpt, FixedToFloatOfTelltalePhases)
{
    EXPECT_NEAR(sx_fxpt::fixed_to_float(0x40000000), PI / 2, 1e-5);
    EXPECT_EQ(sx_fxpt::fixed_to_float(0), 0.0f);
    EXPECT_NEAR(sx_fxpt::fixed_to_float(INT32_MIN), -PI, 1e-5);
}

TEST(Fxpt, FloatToFixedFoldsIntoHalfOpenCircle)
{
    // The circle is half open, so pi and -pi share one phase, and it reads back as -pi.
    EXPECT_EQ(sx_fxpt::float_to_fixed(sx_fxpt::PI), INT32_MIN);
    EXPECT_EQ(sx_fxpt::float_to_fixed(sx_fxpt::PI / 2), 0x40000000);
    EXPECT_EQ(static_cast<uint32_t>(sx_fxpt::float_to_fixed(-sx_fxpt::PI / 2)), 0xc0000000u);
    // One turn is 2^32, so pi / 2048, which is 1/4096 of a turn, is exactly 2^20. The oscillator
    // tests below build on this step.
    EXPECT_EQ(sx_fxpt::float_to_fixed(static_cast<float>(PI / 2048)), 1 << 20);
    EXPECT_EQ(sx_fxpt::float_to_fixed(0.0f), 0);
    EXPECT_EQ(sx_fxpt::float_to_fixed(2 * sx_fxpt::PI), 0);
    EXPECT_NEAR(angle_of(sx_fxpt::float_to_fixed(4.0f)), 4.0 - 2 * PI, 1e-6);
    EXPECT_NEAR(angle_of(sx_fxpt::float_to_fixed(-100.0f)), std::remainder(-100.0, 2 * PI), 1e-5);
}

TEST(Fxpt, FloatToFixedOfNonFiniteAnglesIsZero)
{
    // Converting NaN or infinity to an integer is undefined in C++, so these inputs need a defined
    // result of their own.
    EXPECT_EQ(sx_fxpt::float_to_fixed(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(sx_fxpt::float_to_fixed(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(sx_fxpt::float_to_fixed(-std::numeric_limits<float>::infinity()), 0);
}

TEST(Fxpt, SineOfTelltalePhases)
{
    // Phases from 0x80000000 up are the negative half of the circle: 0xc0000000 is -pi/2 and
    // 0xe0000000 is -pi/4. The pair 0x7fffffff and 0x80000000 tests both sides of the seam.
    struct row {
        uint32_t phase;
        double sine;
    } rows[] = {{0x00000000, 0},           {0x20000000, 0.707106781}, {0x40000000, 1},
                {0x60000000, 0.707106781}, {0x7fffffff, 0},           {0x80000000, 0},
                {0xc0000000, -1},          {0xe0000000, -0.707106781}};
    for (const row& r : rows)
        EXPECT_NEAR(sx_fxpt::sin(static_cast<int32_t>(r.phase)), r.sine, 1e-5)
            << std::hex << r.phase;
}

TEST(Fxpt, SineAndCosineOfAnglesAcrossTheCircle)
{
    // Steps of a tenth of a degree from -pi to pi, both ends included.
    for (int k = -1800; k <= 1800; k++) {
        float a = static_cast<float>(k * (PI / 1800));
        int32_t p = sx_fxpt::float_to_fixed(a);
        float s, c;
        sx_fxpt::sincos(p, &s, &c);
        ASSERT_NEAR(sx_fxpt::sin(p), std::sin(a), 1e-5) << a;
        ASSERT_NEAR(sx_fxpt::cos(p), std::cos(a), 1e-5) << a;
        // The combined call must agree bit for bit with the single ones, not just within the
        // tolerance.
        EXPECT_EQ(s, sx_fxpt::sin(p));
        EXPECT_EQ(c, sx_fxpt::cos(p));
    }
}

// Every segment's ends and a dense stride of phases between them.
TEST(Fxpt, SineIsAccurateAtEveryPhase)
{
    double worst = 0;
    auto check = [&](uint32_t u) {
        int32_t p = static_cast<int32_t>(u);
        double e = std::fabs(sx_fxpt::sin(p) - std::sin(angle_of(p)));
        double f = std::fabs(sx_fxpt::cos(p) - std::cos(angle_of(p)));
        worst = std::max(worst, std::max(e, f));
    };
    // The top 10 bits of a phase choose one of 1024 segments, each 2^22 phases long. The four
    // points are its start, the next phase, the middle and the last phase, where a wrong slope or
    // offset would show.
    for (uint32_t i = 0; i < 1024; i++) {
        check(i << 22);
        check((i << 22) + 1);
        check((i << 22) + (1u << 21));
        check((i << 22) + ((1u << 22) - 1));
    }
    // The counter has 64 bits because a 32-bit one would wrap and never reach the limit. The odd
    // stride gives about 512 phases in each segment, at changing offsets.
    for (uint64_t u = 12345; u < (1ull << 32); u += 8191)
        check(static_cast<uint32_t>(u));
    EXPECT_LT(worst, 1e-5);
}

// The committed table against its defining construction: the chords of the
// sine over each 1/1024 of the circle.
TEST(Fxpt, SineTableIsTheChordTable)
{
    const std::string name = "fxpt_sine_table.f32";
    sxtest::run_oracle("fxpt_sine_table.py", name);
    std::vector<float> ref = sxtest::read_vector<float>(name);
    // The file is removed before the checks, so a failed assertion leaves nothing behind.
    std::remove((sxtest::data_dir() + "/" + name).c_str());
    ASSERT_EQ(ref.size(), 2048u);
    for (int i = 0; i < 1024; i++) {
        // The reference is flat, two floats per segment: entry i of the table is compared with
        // elements 2i and 2i + 1.
        EXPECT_FLOAT_EQ(sx_fxpt::s_sine_table[i][0], ref[2 * i]) << i;
        EXPECT_FLOAT_EQ(sx_fxpt::s_sine_table[i][1], ref[2 * i + 1]) << i;
    }
}

TEST(Nco, StepWrapsIntoTheCircle)
{
    sx_nco<float, float> nco;
    nco.set_phase(PI - 0.001);
    nco.set_freq(0.002);
    nco.step();
    // The step passes pi by 0.001 and must come out at -pi + 0.001. Stepping back by 0.002 then
    // crosses the seam in the other direction.
    EXPECT_DOUBLE_EQ(nco.get_phase(), (PI - 0.001 + 0.002) - 2 * PI);
    nco.set_freq(-0.002);
    nco.step();
    EXPECT_NEAR(nco.get_phase(), PI - 0.001, 1e-12);
    EXPECT_DOUBLE_EQ(nco.get_freq(), -0.002);
}

TEST(Nco, StepEndsForPhasesFarOutOrInfinite)
{
    sx_nco<float, float> far;
    far.set_phase(1e12);
    // No frequency was set, so the expected phase is just 1e12 folded into the circle. Removing
    // one turn at a time would take about 1.6e11 rounds.
    far.step();
    EXPECT_LE(std::fabs(far.get_phase()), PI);
    EXPECT_NEAR(angle_diff(far.get_phase(), std::fmod(1e12, 2 * PI)), 0, 1e-9);

    sx_nco<float, float> inf;
    inf.set_freq(std::numeric_limits<double>::infinity());
    // Infinity less 2 pi is still infinity, so a wrap that subtracts until the phase is in range
    // would never end.
    inf.step(); // must return
    EXPECT_TRUE(std::isnan(inf.get_phase()));
}

TEST(Nco, SineAndCosineOfThePhase)
{
    sx_nco<float, float> nco;
    nco.set_phase(0.3);
    EXPECT_EQ(nco.sin(), static_cast<float>(std::sin(0.3)));
    EXPECT_EQ(nco.cos(), static_cast<float>(std::cos(0.3)));
    float s, c;
    nco.sincos(&s, &c);
    // Unlike sin() and cos() above, which round a double result, sincos() is held to the float
    // functions applied to a phase already rounded to float.
    EXPECT_EQ(s, std::sin(0.3f));
    EXPECT_EQ(c, std::cos(0.3f));
}

TEST(FxptNco, FollowsTheFloatingPointOscillator)
{
    sx_fxpt_nco fx;
    sx_nco<float, float> ref;
    fx.set_freq(static_cast<float>(PI / 2048));
    ref.set_freq(PI / 2048);
    EXPECT_NEAR(fx.get_freq(), PI / 2048, 1e-5);
    for (int i = 0; i < 100000; i++) {
        ASSERT_NEAR(fx.sin(), ref.sin(), 1e-5) << i;
        ASSERT_NEAR(fx.cos(), ref.cos(), 1e-5) << i;
        // Both phases lie in [-pi, pi]; at the seam one may read pi, the other -pi.
        ASSERT_NEAR(angle_diff(fx.get_phase(), ref.get_phase()), 0, 1e-5) << i;
        // Both oscillators step only after the comparison, so the starting phase is checked too.
        // 100000 steps make about 24 turns, which crosses the seam many times.
        fx.step();
        ref.step();
    }
}

TEST(FxptNco, VectorSincosMatchesFloatingPointOscillator)
{
    const int n = 100000;
    std::vector<sx_complex> a(n), b(n);
    sx_fxpt_nco fx;
    sx_nco<float, float> ref;
    fx.set_freq(static_cast<float>(PI / 2048));
    ref.set_freq(PI / 2048);
    fx.sincos(a.data(), n);
    ref.sincos(b.data(), n);
    for (int i = 0; i < n; i++) {
        ASSERT_NEAR(a[i].real(), b[i].real(), 1e-5) << i;
        ASSERT_NEAR(a[i].imag(), b[i].imag(), 1e-5) << i;
    }
    // 100000 increments of 2^20, modulo 2^32.
    int32_t expect = static_cast<int32_t>(static_cast<uint32_t>(100000u << 20));
    // 100000 modulo 4096 is 1696, so the final phase is 1696/4096 of a turn, about 2.60 rad.
    // Equality is exact because integer steps add up without rounding.
    EXPECT_EQ(fx.get_phase(), sx_fxpt::fixed_to_float(expect));
}

TEST(FxptNco, VectorSincosScalesByAmplitude)
{
    sx_fxpt_nco a, b;
    a.set_phase(0.7f);
    b.set_phase(0.7f);
    a.set_freq(0.01f);
    b.set_freq(0.01f);
    std::vector<sx_complex> out(64);
    a.sincos(out.data(), 64, 2.5);
    // The first output belongs to the starting phase 0.7, and the step follows each sample. Exact
    // equality requires the product with the amplitude to be formed in double and only then
    // rounded to float.
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(out[i].real(), static_cast<float>(2.5 * b.cos()));
        EXPECT_EQ(out[i].imag(), static_cast<float>(2.5 * b.sin()));
        b.step();
    }
}

TEST(FxptNco, PhaseAndFrequencyAdjustWrap)
{
    sx_fxpt_nco nco;
    nco.set_phase(3.0f);
    nco.adjust_phase(1.0f); // 4 rad reads as 4 - 2 pi
    EXPECT_NEAR(nco.get_phase(), 4.0 - 2 * PI, 1e-5);
    nco.set_freq(0.5f);
    nco.adjust_freq(0.25f);
    EXPECT_NEAR(nco.get_freq(), 0.75, 1e-6);
    nco.step();
    EXPECT_NEAR(nco.get_phase(), 4.75 - 2 * PI, 1e-5);
}

TEST(NcoTimer, RunsAndPrintsOneLinePerVariant)
{
    const std::string out = sxtest::data_dir() + "/nco_timer.out";
    // Single quotes keep paths with spaces whole in the shell, and the variable is set for this
    // one command only.
    const std::string cmd = "SX_NCO_TIMER_SHORT=1 '" + std::string(SX_BINARY_DIR) +
                            "/sigmill-core/nco_timer' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    const char* labels[] = {"nop loop",           "native sine",     "fxpt sine",
                            "native sin/cos",     "fxpt sin/cos",    "basic sin/cos vec",
                            "native sin/cos vec", "fxpt sin/cos vec"};
    char line[256];
    int n = 0;
    while (std::fgets(line, sizeof line, f)) {
        // This stops an extra line from reading past the eight labels; the final count catches
        // missing lines.
        ASSERT_LT(n, 8);
        std::string s(line);
        std::string label(labels[n]);
        // Labels are right-aligned in 18 columns: "nop loop" has 8 characters and gets 10 spaces,
        // while "native sin/cos vec" fills the field.
        EXPECT_EQ(s.substr(0, 18), std::string(18 - label.size(), ' ') + label) << s;
        EXPECT_EQ(s.substr(18, 8), ":  cpu: ") << s;
        EXPECT_NE(s.find("  steps/sec: "), std::string::npos) << s;
        n++;
    }
    std::fclose(f);
    std::remove(out.c_str());
    EXPECT_EQ(n, 8);
}
