/*
 * Checks the frequency and phase modulators, the VCO blocks and the fixed-point sine and cosine
 * against several independent references. The blocks are driven by direct work calls, without a
 * graph. Their outputs are compared bit for bit with a step-by-step transcription, or within a
 * tolerance with closed formulas, a double-precision VCO or a Python oracle that exchanges vectors
 * through files. Much of the input aims at the phase fold: the edges of the band, many turns in
 * one step, huge values, infinities and NaN.
 */
#include <sx_fixed_vco.h>
#include <sx_frequency_modulator_fc.h>
#include <sx_fxpt.h>
#include <sx_phase_modulator_fc.h>
#include <sx_vco.h>
#include <sx_vco_f.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;
typedef std::complex<double> cd;

// The block comes in by reference and keeps its state, so two runs in a row continue one phase. No
// history zeros are put in front, so this suits blocks that read exactly one input per output.
template <typename OUT, typename B> std::vector<OUT> run(B& block, std::vector<float> in)
{
    std::vector<OUT> out(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(in.size()), block.work(int(in.size()), ins, outs));
    return out;
}

std::vector<float> random_input(size_t n, float scale, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(gen);
    return v;
}

// The modulator's steps as written, with the plain folding loops.
// The phase in double, reduced exactly modulo 2 pi into [-pi, pi), and
// truncated to fixed point (2^31 for pi).
std::vector<sx_complex> fm_transcription(const std::vector<float>& in, double s)
{
    std::vector<sx_complex> out;
    double phase = 0;
    for (float x : in) {
        // std::remainder yields [-pi, pi] with both ends possible, because a tie goes to the even
        // quotient: pi / (2 pi) is 0.5, rounds to 0 and leaves pi. The test below then moves pi to
        // -pi, without which r would be 2^31 and saturate at INT32_MAX.
        phase = std::remainder(phase + s * double(x), 2 * PI);
        if (phase >= PI)
            phase = -PI;
        const double r = phase * (2147483648.0 / PI);
        // Converting a NaN or an out-of-range double to int32_t is undefined in C++, so those
        // cases are settled before the cast. In range, a phase of pi/2 becomes 2^30. Once the
        // phase is NaN it stays NaN, and each later output is the phasor of 0.
        const int32_t u = std::isnan(r)        ? 0
                          : r >= 2147483648.0  ? INT32_MAX
                          : r <= -2147483648.0 ? INT32_MIN
                                               : int32_t(std::trunc(r));
        out.push_back(sx_complex(sx_fxpt::fixed_cos(u), sx_fxpt::fixed_sin(u)));
    }
    return out;
}

// The distance is taken around the circle, so it lies between 0 and pi. For 3.1 and -3.1 the plain
// difference is 6.2, but the result is about 0.083, since both angles sit close to pi.
double turn_difference(double a, double b)
{
    return std::fabs(std::remainder(a - b, 2 * PI));
}

} // namespace

TEST(Fxpt, OtherNamesShareTheArithmetic)
{
    EXPECT_EQ(0, sx_fxpt::to_fixed(0.0f));
    EXPECT_EQ(1 << 30, sx_fxpt::to_fixed(float(PI / 2)));
    EXPECT_EQ(0, sx_fxpt::to_fixed(float(2 * PI)));
    EXPECT_NEAR(1.0, sx_fxpt::fixed_cos(0), 1e-5);
    EXPECT_NEAR(1.0, sx_fxpt::fixed_sin(1 << 30), 1e-5);
    std::vector<uint32_t> phases;
    // These 1024 slices of 2^22 cover the whole 32-bit turn. The first and last phase of each
    // slice are taken, where an error at a slice boundary would show.
    for (uint32_t i = 0; i < 1024; i++) {
        phases.push_back(i << 22);
        phases.push_back((i << 22) + (1u << 22) - 1);
    }
    // The counter has 64 bits because a 32-bit one would wrap and never reach the end value of
    // 2^32. The stride gives 4295 further phases spread over the turn.
    for (uint64_t u = 0; u < (uint64_t(1) << 32); u += 1000003)
        phases.push_back(uint32_t(u));
    for (uint32_t u : phases) {
        // Read as signed, the upper half of the unsigned range becomes the negative angles: 2^31
        // turns into INT32_MIN, which stands for -pi.
        const int32_t p = int32_t(u);
        const double a = sx_fxpt::to_radians(p);
        ASSERT_NEAR(std::sin(a), sx_fxpt::fixed_sin(p), 1e-5) << u;
        ASSERT_NEAR(std::cos(a), sx_fxpt::fixed_cos(p), 1e-5) << u;
        ASSERT_EQ(sx_fxpt::sin(p), sx_fxpt::fixed_sin(p));
        ASSERT_EQ(sx_fxpt::cos(p), sx_fxpt::fixed_cos(p));
        ASSERT_EQ(sx_fxpt::fixed_to_float(p), sx_fxpt::to_radians(p));
    }
    for (float x : {0.3f, -2.9f, 10.0f, -100.5f})
        EXPECT_EQ(sx_fxpt::float_to_fixed(x), sx_fxpt::to_fixed(x));
}

TEST(FrequencyModulator, FollowsItsStepsBitForBit)
{
    auto fm = sx_make_frequency_modulator_fc(1.0);
    EXPECT_EQ("frequency_modulator_fc", fm->name());
    // One input of 10 folds to 10 - 4 pi; the output is the phasor of 10 rad.
    auto ten = run<sx_complex>(*fm, {10.0f});
    EXPECT_EQ(fm_transcription({10.0f}, 1.0), ten);
    EXPECT_LE(std::abs(cd(ten[0]) - std::polar(1.0, 10.0)), 1e-5);
    // Phases on the band's edges.
    for (float edge : {3.1415927f, -3.1415927f, 3.1415925f}) {
        auto e = sx_make_frequency_modulator_fc(1.0);
        EXPECT_EQ(fm_transcription({edge}, 1.0), run<sx_complex>(*e, {edge})) << edge;
    }
    // pi itself (as a sensitivity) folds to -pi; -pi stays.
    for (double edge : {PI, -PI}) {
        auto e = sx_make_frequency_modulator_fc(edge);
        const int32_t u = INT32_MIN;
        EXPECT_EQ(sx_complex(sx_fxpt::fixed_cos(u), sx_fxpt::fixed_sin(u)),
                  run<sx_complex>(*e, {1.0f})[0])
            << edge;
    }
    // The same phase worked out without the transcription: 10 - 4 pi is about -2.566 rad, or about
    // -1.754e9 in fixed point.
    const int32_t u = int32_t((10.0 - 4 * PI) * (2147483648.0 / PI));
    EXPECT_EQ(sx_complex(sx_fxpt::fixed_cos(u), sx_fxpt::fixed_sin(u)), ten[0]);

    auto in = random_input(3000, 4, 1);
    in[100] = 1e6f; // folds over many turns in one sample
    in[200] = -3e5f;
    auto b = sx_make_frequency_modulator_fc(0.7);
    // The input is cut at 1234 and goes through the same block in two calls. The joined output
    // must equal one uninterrupted transcription, which fails if the phase is reset or rounded
    // between calls.
    std::vector<sx_complex> got =
        run<sx_complex>(*b, std::vector<float>(in.begin(), in.begin() + 1234));
    auto rest = run<sx_complex>(*b, std::vector<float>(in.begin() + 1234, in.end()));
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(fm_transcription(in, 0.7), got);

    sxtest::write_vector("fm_in.f32", in);
    sxtest::run_oracle("modulation.py", "fm fm_in.f32 fm_out.c128 0.7");
    auto want = sxtest::read_vector<cd>("fm_out.c128");
    // This has to be an ASSERT, since the loop below indexes both vectors by the size of one of
    // them.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_LE(std::abs(cd(got[i]) - want[i]), 1e-5) << i;
}

TEST(FrequencyModulator, ConstantInputsTurnAtAFixedRate)
{
    auto zero = sx_make_frequency_modulator_fc(3.0);
    EXPECT_EQ(std::vector<sx_complex>(5, sx_complex(1, 0)),
              run<sx_complex>(*zero, std::vector<float>(5, 0.0f)));
    auto fm = sx_make_frequency_modulator_fc(0.25);
    auto out = run<sx_complex>(*fm, std::vector<float>(50, 0.5f));
    // The step is 0.25 * 0.5 = 0.125 rad. The modulator adds the input before it emits, so output
    // 0 is already at 0.125 and the formula uses i + 1.
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_LE(std::abs(cd(out[i]) - std::polar(1.0, 0.125 * double(i + 1))), 2e-5) << i;
}

// A constant input of 1: after n samples the phase is n * sensitivity, for
// steps that a float phase would lose (1e-7 stops at 2 rad, 1e-6 runs 2.8 %
// slow) and for large steps over many turns.
TEST(FrequencyModulator, PhaseFollowsTheExactSumOfItsSteps)
{
    // The first two runs end at 3 rad and the last at -3 rad, all inside the band, so they test
    // tiny steps without a fold. The run with 0.5 reaches 500000 rad, close to 80000 turns, and
    // tests the fold.
    const struct {
        double step;
        int n;
    } runs[] = {{1e-7, 30000000}, {1e-6, 3000000}, {0.5, 1000000}, {-1e-6, 3000000}};
    const int chunk = 1 << 16;
    const std::vector<float> ones(chunk, 1.0f);
    std::vector<sx_complex> out(chunk);
    for (const auto& r : runs) {
        SCOPED_TRACE(r.step);
        auto fm = sx_make_frequency_modulator_fc(r.step);
        double worst = 0;
        for (int done = 0; done < r.n;) {
            const int n = std::min(chunk, r.n - done);
            std::vector<const void*> ins{ones.data()};
            std::vector<void*> outs{out.data()};
            ASSERT_EQ(n, fm->work(n, ins, outs));
            for (int i = 0; i < n; i++) {
                if (i % 61 != 0 && i + 1 != n)
                    continue; // every 61st sample and the last of each call
                // The expected phase is a single product, not a running sum, so the reference
                // gathers no rounding error of its own.
                const double exact = double(done + i + 1) * r.step;
                worst = std::max(worst, turn_difference(std::arg(cd(out[size_t(i)])), exact));
            }
            done += n;
        }
        EXPECT_LT(worst, 2e-5);
    }
}

// A sample that a whole turn cannot change, or an infinity, ends the fold
// at once: work returns, and the phase stays in band (NaN after inf).
TEST(FrequencyModulator, HugeAndInfiniteInputsEndTheFold)
{
    auto fm = sx_make_frequency_modulator_fc(1.0);
    auto out = run<sx_complex>(*fm, {1e30f, 0.0f});
    EXPECT_LE(std::abs(std::abs(cd(out[0])) - 1.0), 1e-5);
    // The second input is 0 and adds nothing, so equal outputs show that the folded phase was kept
    // after the huge step.
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(fm_transcription({1e30f}, 1.0)[0], out[0]);
    EXPECT_LE(std::abs(cd(out[0]) - std::polar(1.0, std::remainder(double(1e30f), 2 * PI))), 1e-5);
    for (float bad :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()}) {
        auto b = sx_make_frequency_modulator_fc(1.0);
        auto o = run<sx_complex>(*b, {bad, 1.0f});
        EXPECT_EQ(2u, o.size()) << bad;
    }
}

TEST(PhaseModulator, UnitPhasorOfTheScaledInput)
{
    auto pm = sx_make_phase_modulator_fc(2.5);
    EXPECT_EQ("phase_modulator_fc", pm->name());
    auto in = random_input(2000, 3, 2);
    in[0] = 0;
    auto got = run<sx_complex>(*pm, in);
    EXPECT_EQ(sx_complex(1, 0), got[0]);
    sxtest::write_vector("pm_in.f32", in);
    sxtest::run_oracle("modulation.py", "pm pm_in.f32 pm_out.c128 2.5");
    auto want = sxtest::read_vector<cd>("pm_out.c128");
    ASSERT_EQ(want.size(), got.size());
    // This tolerance is ten times tighter than the one used for the frequency modulator.
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_LE(std::abs(cd(got[i]) - want[i]), 1e-6) << i;
}

TEST(VcoF, AmplitudeTimesTheCosineOfTheAccumulatedPhase)
{
    auto vco = sx_make_vco_f(8000, 2 * PI * 1000, 3.0);
    EXPECT_EQ("vco_f", vco->name());
    auto out = run<float>(*vco, random_input(1000, 2, 3));
    // The first input is random, yet the first output is the full amplitude: the VCO emits the
    // cosine before it advances, unlike the frequency modulator.
    EXPECT_NEAR(3.0, out[0], 3e-5);
    for (float v : out)
        ASSERT_LE(std::fabs(v), 3.0 * (1 + 1e-5));
    auto still = sx_make_vco_f(8000, 1000, 0.5);
    for (float v : run<float>(*still, std::vector<float>(100, 0.0f)))
        ASSERT_NEAR(0.5, v, 1e-5);
    // A constant input of 1 runs at 1000 Hz: a quarter turn per sample.
    auto tone = sx_make_vco_f(4000, 2 * PI * 1000, 1.0);
    auto t = run<float>(*tone, std::vector<float>(8, 1.0f));
    const float want[] = {1, 0, -1, 0, 1, 0, -1, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR(want[i], t[size_t(i)], 1e-5) << i;
}

TEST(FixedVco, AgreesWithTheDoublePrecisionReference)
{
    sx_fixed_vco fx;
    sx_vco<float, float> ref;
    for (int i = 0; i < 100000; i++) {
        // The cosines are compared before the step, so the starting phase of 0 is covered too.
        ASSERT_NEAR(ref.cosine(), fx.cosine(), 1e-5) << i;
        const float step = float(std::sin(double(i)));
        fx.advance(step);
        ref.advance(step);
        ASSERT_LE(std::fabs(ref.phase_radians()), PI);
        ASSERT_LE(turn_difference(ref.phase_radians(), fx.phase_radians()), 1e-5) << i;
    }

    std::vector<float> in(100000), a(in.size()), b(in.size());
    for (size_t i = 0; i < in.size(); i++)
        in[i] = float(std::sin(double(i)));
    sx_fixed_vco fm;
    sx_vco<float, float> rm;
    fm.modulate(a.data(), in.data(), int(in.size()), 0.42f, 0.8f);
    // The reference takes doubles, so the float constants are widened: 0.42f is not exactly 0.42,
    // and both sides must work with the same value.
    rm.modulate(b.data(), in.data(), int(in.size()), double(0.42f), double(0.8f));
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_NEAR(b[i], a[i], 1e-5) << i;
    EXPECT_LE(turn_difference(rm.phase_radians(), fm.phase_radians()), 1e-5);
}

TEST(Vco, ReferenceFoldEndsOnHugeAndInfiniteSteps)
{
    sx_vco<float, float> v;
    v.advance(1e30);
    EXPECT_LE(std::fabs(v.phase_radians()), PI);
    // fmod and remainder are exact in floating point, so this is the true remainder of 1e30 by the
    // double 2 * PI, which the fold must match within 1e-9.
    EXPECT_NEAR(std::remainder(std::fmod(1e30, 2 * PI), 2 * PI), v.phase_radians(), 1e-9);
    v.advance(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(v.phase_radians()));
    sx_vco<float, float> n;
    n.advance(std::nan(""));
    EXPECT_TRUE(std::isnan(n.phase_radians()));
    // A fold over many turns keeps the bits of the plain loop.
    sx_vco<float, float> w;
    w.advance(12345.678);
    double p = 12345.678;
    // The loop subtracts 1965 times and ends near -0.781. Every subtraction rounds, so a fold that
    // used one fmod instead could differ in the last bits and fail the exact comparison below.
    while (p > PI)
        p -= 2 * PI;
    EXPECT_EQ(p, w.phase_radians());
}
