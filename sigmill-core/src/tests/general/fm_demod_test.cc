/*
 * Calls work() on three demodulator blocks directly, without a flow graph, and compares the output
 * with an oracle script, exact products or closed formulas. The run() helper sizes the output from
 * the block's history, and tone() supplies inputs whose phase step is known, so the expected value
 * follows from that step. The fmdet block begins from a start history of its own, so its cases
 * make a new block for each input.
 */
#include <sx_diff_phasor_cc.h>
#include <sx_fmdet_cf.h>
#include <sx_quadrature_demod_cf.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::complex<double> cd;

// One work call: for blocks with history 2, in[0] stands before the stream.
template <typename OUT, typename B>
std::vector<OUT> run(B& block, const std::vector<sx_complex>& in)
{
    // With history 2, 50 samples leave 49 outputs. The input must hold at least history() - 1
    // samples, or this unsigned subtraction wraps.
    const size_t n = in.size() - (block.history() - 1);
    std::vector<OUT> out(n);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(n), block.work(int(n), ins, outs));
    return out;
}

std::vector<sx_complex> tone(size_t n, double w, double amplitude)
{
    std::vector<sx_complex> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = sx_complex(std::polar(amplitude, std::fmod(w * double(i), 2 * 3.141592653589793)));
    return v;
}

} // namespace

TEST(QuadratureDemod, AngleBetweenConsecutiveSamples)
{
    auto q = sx_make_quadrature_demod_cf(2.0f);
    EXPECT_EQ("quadrature_demod_cf", q->name());
    EXPECT_EQ(2u, q->history());
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> amp(0.01, 100), w(-3.1, 3.1);
    std::vector<sx_complex> in;
    // The phase step stays f within a segment while the amplitude changes with each sample, so the
    // result must not depend on magnitude. Steps of at most 3.1 stay below pi and cannot be
    // mistaken for a turn the other way.
    for (int seg = 0; seg < 20; seg++) {
        const double f = w(gen);
        for (int i = 0; i < 100; i++)
            in.push_back(sx_complex(
                std::polar(amp(gen), std::fmod(f * double(in.size()), 6.283185307179586))));
    }
    sxtest::write_vector("quad_in.c64", in);
    sxtest::run_oracle("modulation.py", "quad quad_in.c64 quad_out.f64 2.0");
    auto want = sxtest::read_vector<double>("quad_out.f64");
    auto got = run<float>(*q, in);
    ASSERT_EQ(want.size(), got.size());
    // The tolerance is multiplied by 2 because the gain of 2 scales the angle error too.
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(want[i], got[i], 2 * 4e-6) << i;

    auto neg = run<float>(*sx_make_quadrature_demod_cf(1.0f), tone(50, -0.4, 3));
    for (float v : neg)
        ASSERT_NEAR(-0.4, v, 4e-6);
    auto pos = run<float>(*sx_make_quadrature_demod_cf(0.5f), tone(50, 1.3, 0.2));
    for (float v : pos)
        ASSERT_NEAR(0.65, v, 4e-6);
    EXPECT_EQ(std::vector<float>(9, 0.0f),
              run<float>(*sx_make_quadrature_demod_cf(1.0f), std::vector<sx_complex>(10)));
    // Constant phase, varying amplitude: 0 after the first.
    std::vector<sx_complex> ramp;
    for (int i = 1; i <= 10; i++)
        ramp.push_back(std::polar(float(i), 0.7f));
    for (float v : run<float>(*q, ramp))
        ASSERT_NEAR(0.0, v, 1e-6);
    // The first output pairs the history item with the first of the stream.
    EXPECT_NEAR(2 * 1.5, run<float>(*q, {sx_complex(1, 0), std::polar(1.0f, 1.5f)})[0], 1e-5);
}

TEST(DiffPhasor, ProductWithTheConjugateOfThePreviousSample)
{
    auto d = sx_make_diff_phasor_cc();
    EXPECT_EQ("diff_phasor_cc", d->name());
    std::mt19937 gen(3);
    std::normal_distribution<float> g(0, 2);
    std::vector<sx_complex> in(500);
    for (auto& v : in)
        v = sx_complex(g(gen), g(gen));
    auto out = run<sx_complex>(*d, in);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(in[i + 1] * std::conj(in[i]), out[i]) << i;
    // Two samples of magnitude 2 multiply to magnitude 4, and the conjugate leaves the phase step
    // 0.3.
    for (auto v : run<sx_complex>(*d, tone(20, 0.3, 2)))
        ASSERT_LE(std::abs(cd(v) - std::polar(4.0, 0.3)), 1e-5);
    EXPECT_EQ(std::vector<sx_complex>(4), run<sx_complex>(*d, std::vector<sx_complex>(5)));
}

TEST(Fmdet, ToneGivesTheFivePointDerivativeLessTheBias)
{
    for (double w : {0.05, -0.2, 0.7}) {
        for (double a : {0.3, 5.0}) {
            auto f = sx_make_fmdet_cf(48000, -2, 1, 0.5f);
            EXPECT_EQ("fmdet_cf", f->name());
            const double bias = float(0.5 * 0.5 * (1 + -2.0) / (1 - -2.0));
            auto out = run<float>(*f, tone(40, w, a));
            for (size_t i = 0; i < 4; i++)
                EXPECT_TRUE(std::isfinite(out[i]));
            // Around the middle sample the weights 1, -8, 8, -1 on a tone sum to j(16 sin w - 2
            // sin 2w), whatever the amplitude. For w = 0.05 that is about 0.6, halved by the scale
            // to 0.3; the bias is -0.0833, so about 0.383 is expected.
            const double want = 0.5 * (16 * std::sin(w) - 2 * std::sin(2 * w)) - bias;
            // Five samples enter each output, so index 4 is the first one free of the start
            // history.
            for (size_t i = 4; i < out.size(); i++)
                ASSERT_NEAR(want, out[i], 1e-4) << w << " " << a << " " << i;
        }
    }
    // A constant input gives -bias from the fifth output on.
    auto c = sx_make_fmdet_cf(1, 0, 1, 2);
    auto out = run<float>(*c, std::vector<sx_complex>(8, sx_complex(0.5f, -0.25f)));
    for (size_t i = 4; i < out.size(); i++)
        EXPECT_EQ(-1.0f, out[i]);
    // The first output works against the start history of 0.1 + 0j.
    const sx_complex x(0.5f, -0.25f), s(0.1f, 0);
    // This is 2 * (s - x) = (-0.8, 0.5), which makes the expected first output about 0.1 * 0.5 /
    // 0.01 - 1 = 4.
    const sx_complex d = 2.0f * (s - 8.0f * s + 8.0f * s - x);
    EXPECT_EQ((s.real() * d.imag() - s.imag() * d.real()) / (s.real() * s.real()) - 1.0f, out[0]);
}

TEST(Fmdet, BiasFromTheBandEdges)
{
    // The bias is scale * 0.5 * (high + low) / (high - low): for -3, 1 and scale 1 it is 0.5 * -2
    // / 4 = -0.25, and swapping the edges flips the sign.
    const struct {
        float low, high, scale, bias;
    } cases[] = {{-1, 1, 3, 0}, {0, 1, 2, 1}, {1, 0, 2, -1}, {-3, 1, 1, -0.25f}, {1, -3, 1, 0.25f}};
    for (const auto& c : cases) {
        auto f = sx_make_fmdet_cf(1, c.low, c.high, c.scale);
        auto out = run<float>(*f, std::vector<sx_complex>(6, sx_complex(1, 1)));
        EXPECT_EQ(-c.bias, out[5]) << c.low << " " << c.high;
    }
}
