/*
 * Checks a single-frequency DFT in four ways: against closed-form results for pure tones and a
 * constant, for its state after a parameter change, for agreement between sample-by-sample and
 * whole-block use, and against an external reference script on random noise. The expected values
 * fix the convention: the sum is divided by the block length and the kernel has a negative
 * exponent. The reference test passes its data through files in the oracle's data directory.
 */
#include <sx_random.h>
#include <sxi_goertzel.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;

std::vector<float> tone(double freq, double rate, int n, bool sine)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; i++) {
        double a = 2 * PI * freq * i / rate;
        v[i] = static_cast<float>(sine ? std::sin(a) : std::cos(a));
    }
    return v;
}

} // namespace

TEST(Goertzel, UnitToneAtTheBinGivesHalfAmplitude)
{
    // 200 samples at 8000 per second hold exactly 25 cycles of 1000 Hz, so a unit cosine gives 0.5
    // and a unit sine -0.5j with no leakage.
    sxi_goertzel g(8000, 200, 1000);
    std::vector<float> c = tone(1000, 8000, 200, false);
    std::vector<float> s = tone(1000, 8000, 200, true);
    sx_complex rc = g.batch(c.data());
    EXPECT_NEAR(rc.real(), 0.5, 1e-5);
    EXPECT_NEAR(rc.imag(), 0.0, 1e-5);
    sx_complex rs = g.batch(s.data());
    EXPECT_NEAR(rs.real(), 0.0, 1e-5);
    EXPECT_NEAR(rs.imag(), -0.5, 1e-5);

    // 2000 Hz makes 50 whole cycles in the same block, so the 1000 Hz tone is orthogonal to it and
    // cancels.
    sxi_goertzel other(8000, 200, 2000);
    EXPECT_LT(std::abs(other.batch(c.data())), 1e-6);
}

TEST(Goertzel, ZeroFrequencyOfOnesIsOne)
{
    std::vector<float> ones(64, 1.0f);
    sxi_goertzel g(1000, 64, 0);
    sx_complex r = g.batch(ones.data());
    EXPECT_NEAR(r.real(), 1.0, 1e-6);
    EXPECT_NEAR(r.imag(), 0.0, 1e-6);
}

TEST(Goertzel, OutputRightAfterSetparmsIsZero)
{
    sxi_goertzel g(8000, 100, 1234);
    g.input(1.0f);
    // The sample already taken in must not leak into the block begun by the new parameters.
    g.sxi_setparms(8000, 100, 700);
    EXPECT_FALSE(g.ready());
    EXPECT_EQ(g.output(), sx_complex(0, 0));
}

TEST(Goertzel, SampleBySampleEqualsBatchAndCountsToReady)
{
    sx_random r(17);
    std::vector<float> x(160);
    for (float& v : x)
        v = r.gasdev();
    sxi_goertzel a(8000, 160, 1633), b(8000, 160, 1633);
    for (int i = 0; i < 160; i++) {
        EXPECT_FALSE(a.ready());
        a.input(x[i]);
    }
    EXPECT_TRUE(a.ready());
    // Exact equality, not a tolerance: both routes must do the same arithmetic. Reading the output
    // also ends the block, so ready() is false afterwards.
    EXPECT_EQ(a.output(), b.batch(x.data()));
    EXPECT_FALSE(a.ready());
}

// Blocks of Gaussian noise at bin and off-bin frequencies against the DFT.
TEST(Goertzel, MatchesTheDftOfRandomBlocks)
{
    const int rate = 8000, len = 200, blocks = 20;
    // Bins lie 8000 / 200 = 40 Hz apart, so 1234.5 is the only one of these between bins.
    const double freqs[] = {1000, 440, 2000, 0, 3960, 1234.5};
    sx_random r(4242);
    std::vector<float> x(len * blocks);
    for (float& v : x)
        v = r.gasdev();
    sxtest::write_vector("goertzel_in.f32", x);
    std::string args =
        "goertzel_in.f32 goertzel_out.c64 " + std::to_string(rate) + " " + std::to_string(len);
    for (double f : freqs)
        args += " " + std::to_string(f);
    sxtest::run_oracle("goertzel.py", args);
    std::vector<sx_complex> ref = sxtest::read_vector<sx_complex>("goertzel_out.c64");
    // Both files are removed before the size assertion, which would otherwise leave them behind on
    // failure.
    std::remove((sxtest::data_dir() + "/goertzel_in.f32").c_str());
    std::remove((sxtest::data_dir() + "/goertzel_out.c64").c_str());
    ASSERT_EQ(ref.size(), std::size(freqs) * blocks);

    // Runs on through both loops, as the reference holds all blocks of one frequency before the
    // next: block 3 of 440 Hz is at 1 * 20 + 3 = 23.
    int i = 0;
    for (double f : freqs) {
        sxi_goertzel g(rate, len, static_cast<float>(f));
        for (int b = 0; b < blocks; b++, i++) {
            sx_complex got = g.batch(&x[b * len]);
            EXPECT_NEAR(got.real(), ref[i].real(), 2e-5) << "freq " << f << " block " << b;
            EXPECT_NEAR(got.imag(), ref[i].imag(), 2e-5) << "freq " << f << " block " << b;
        }
    }
}
