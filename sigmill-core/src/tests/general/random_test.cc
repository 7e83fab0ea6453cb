/*
 * Checks the sx_random generator against fixed values, against a script run as an oracle, and by
 * the moments of large samples. Equal seeds must repeat a sequence exactly, so most tests compare
 * draws value for value rather than statistically. Some run two generators from one seed side by
 * side: if their next uniforms agree, both have used up the same amount of the stream. gasdev()
 * yields values in pairs and caches the second, so its calls do not each advance that stream.
 */
#include <sx_random.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds a fresh generator on each call, so no state carries over and two results depend on their
// seeds alone.
std::vector<float> draw_ran1(long seed, int n)
{
    sx_random r(seed);
    std::vector<float> v(n);
    for (auto& x : v)
        x = r.ran1();
    return v;
}

struct moments {
    double mean;
    double var;
};

// Takes the variance as the mean of the squares less the square of the mean: draws of 1 and 3 give
// 10 / 2 - 2 * 2 = 1. n must be positive, since it is the divisor.
template <class F> moments measure(F draw, int n)
{
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; i++) {
        double x = draw();
        sum += x;
        sum2 += x * x;
    }
    double mean = sum / n;
    return {mean, sum2 / n - mean * mean};
}

} // namespace

TEST(Random, SeedOneGivesTheReferenceSequence)
{
    std::vector<float> v = draw_ran1(1, 3);
    EXPECT_EQ(v[0], 0.41599935f);
    EXPECT_EQ(v[1], 0.091964893f);
    EXPECT_EQ(v[2], 0.75641048f);
}

TEST(Random, NegativeSeedStartsAtItsMagnitude)
{
    std::vector<float> v = draw_ran1(-3021, 3);
    EXPECT_EQ(v[0], 0.25622055f);
    EXPECT_EQ(v[1], 0.6002779f);
    EXPECT_EQ(v[2], 0.22512884f);
    EXPECT_EQ(draw_ran1(3021, 100), draw_ran1(-3021, 100));
    EXPECT_EQ(draw_ran1(1, 100), draw_ran1(-1, 100));
}

TEST(Random, DistinctSeedsGiveDistinctStreams)
{
    // Holds both 0 and 1, so seed 0 must not fold onto seed 1, and 2147483646, the largest seed
    // below the modulus.
    const long seeds[] = {0, 1, 2, 42, 3021, 2147483646};
    for (long a : seeds) {
        for (long b : seeds) {
            if (a != b) {
                EXPECT_NE(draw_ran1(a, 8), draw_ran1(b, 8)) << a << " vs " << b;
            }
        }
    }
}

TEST(Random, SeedsBeyondTheModulusAreReduced)
{
    // 2^31 - 1 is the modulus itself, so it acts as seed 0.
    EXPECT_EQ(draw_ran1(2147483647L, 16), draw_ran1(0, 16));
    // With a 32-bit long the sum below would overflow. LONG_MIN is worth its own case because its
    // magnitude does not fit in a long.
    if (sizeof(long) > 4) {
        EXPECT_EQ(draw_ran1(2147483647L + 5, 16), draw_ran1(5, 16));
        std::vector<float> v = draw_ran1(LONG_MIN, 1000);
        for (float x : v)
            EXPECT_TRUE(x > 0.0f && x < 1.0f);
    }
}

// Every draw kind against an independent implementation of the generator,
// value for value.
TEST(Random, DrawsMatchReferenceImplementation)
{
    const int n = 2000;
    for (long seed : {1L, -3021L, 3021L, 0L, 42L}) {
        std::string name = "random_ref_" + std::to_string(seed) + ".f32";
        // The script writes n floats for each of five draw kinds into one file, in the order in
        // which got is filled below.
        sxtest::run_oracle("random_ref.py",
                           name + " " + std::to_string(seed) + " " + std::to_string(n));
        std::vector<float> ref = sxtest::read_vector<float>(name);
        // Removed before the size is asserted, so a failed assertion does not leave the file
        // behind.
        std::remove((sxtest::data_dir() + "/" + name).c_str());
        ASSERT_EQ(ref.size(), 5u * n);

        sx_random r(seed);
        std::vector<float> got;
        for (int i = 0; i < n; i++)
            got.push_back(r.ran1());
        // Each kind starts again from the seed, so a mismatch in one does not shift the ones after
        // it.
        r.reseed(seed);
        for (int i = 0; i < n; i++)
            got.push_back(r.gasdev());
        r.reseed(seed);
        for (int i = 0; i < n; i++)
            got.push_back(r.laplacian());
        r.reseed(seed);
        for (int i = 0; i < n; i++)
            got.push_back(r.impulse(0.5f));
        r.reseed(seed);
        for (int i = 0; i < n; i++)
            got.push_back(r.rayleigh());
        for (int i = 0; i < 5 * n; i++)
            ASSERT_EQ(got[i], ref[i]) << "seed " << seed << " kind " << i / n << " draw " << i % n;
    }
}

TEST(Random, ReseedRepeatsTheSequenceWithGaussianPairs)
{
    sx_random r(77);
    std::vector<float> first;
    // The uniform between two Gaussian calls makes the cached partner come out after the stream
    // has moved on.
    for (int i = 0; i < 5; i++) {
        first.push_back(r.gasdev());
        first.push_back(r.ran1());
    }
    first.push_back(r.gasdev()); // leaves a cached value behind
    r.reseed(77);
    std::vector<float> again;
    for (int i = 0; i < 5; i++) {
        again.push_back(r.gasdev());
        again.push_back(r.ran1());
    }
    again.push_back(r.gasdev());
    EXPECT_EQ(first, again);
}

TEST(Random, GaussianPairIsReturnedOnSuccessiveCallsDrawingOnlyOnce)
{
    sx_random a(5), b(5);
    float g1 = a.gasdev();
    float g2 = a.gasdev(); // the cached partner: draws nothing
    EXPECT_NE(g1, g2);
    // b makes only the first Gaussian call, so equal uniforms next show that a's second call took
    // nothing from the stream.
    b.gasdev();
    EXPECT_EQ(a.ran1(), b.ran1());

    // The cache survives other draws in between.
    sx_random c(5);
    EXPECT_EQ(c.gasdev(), g1);
    c.ran1();
    c.laplacian();
    EXPECT_EQ(c.gasdev(), g2);
}

TEST(Random, RayleighComplexTakesRealPartFirst)
{
    sx_random a(9), b(9);
    sx_complex z = a.rayleigh_complex();
    // Named variables fix the order of the two draws; as arguments of one constructor call they
    // could be evaluated in either order.
    float re = b.gasdev();
    float im = b.gasdev();
    EXPECT_EQ(z, sx_complex(re, im));
}

TEST(Random, ImpulseIsZeroUpToTheFactor)
{
    // shadow replays the one uniform behind each impulse. For u = 0.5 the value -sqrt(2) * ln(u)
    // is 0.98, not above 3, so the draw is 0; for u = 0.1 it is 3.26 and passes unchanged.
    sx_random r(11), shadow(11);
    int zeros = 0;
    for (int i = 0; i < 20000; i++) {
        float z = r.impulse(3.0f);
        float u = shadow.ran1();
        float expect = static_cast<float>(-1.4142135623730951 * std::log(static_cast<double>(u)));
        if (expect <= 3.0f) {
            EXPECT_EQ(z, 0.0f);
            zeros++;
        } else {
            EXPECT_EQ(z, expect);
        }
    }
    EXPECT_GT(zeros, 0);
    // A factor of -1 lies below every possible value, so nothing is cut to zero.
    sx_random n(12);
    for (int i = 0; i < 20000; i++)
        EXPECT_GT(n.impulse(-1.0f), 0.0f);
}

TEST(Random, UniformStaysInsideTheOpenInterval)
{
    sx_random r(123);
    for (int i = 0; i < 1000000; i++) {
        float x = r.ran1();
        ASSERT_GT(x, 0.0f);
        ASSERT_LE(x, 0.99999988f);
    }
}

TEST(Random, LargeDrawsHaveTheDistributionsMoments)
{
    const int n = 400000;
    struct row {
        const char* what;
        double mean, var;
    };
    // One generator serves all five samples. The initialiser list is evaluated from left to right,
    // so each kind gets the same draws on every run.
    sx_random r(2024);
    const double pi = 3.141592653589793;
    moments m[] = {measure([&] { return r.ran1(); }, n), measure([&] { return r.gasdev(); }, n),
                   measure([&] { return r.laplacian(); }, n),
                   measure([&] { return r.rayleigh(); }, n),
                   measure([&] { return r.impulse(-1.0f); }, n)};
    // Rows must stay in the order of m. Rayleigh has mean 1.2533 and variance 0.4292; uncut
    // impulses are exponential with mean sqrt(2) and variance 2.
    const row expect[] = {{"uniform", 0.5, 1.0 / 12},
                          {"gaussian", 0.0, 1.0},
                          {"laplacian", 0.0, 1.0},
                          {"rayleigh", std::sqrt(pi / 2), (4 - pi) / 2},
                          {"exponential", std::sqrt(2.0), 2.0}};
    for (int i = 0; i < 5; i++) {
        // Standard errors at this size are below 0.003 for the means.
        EXPECT_NEAR(m[i].mean, expect[i].mean, 0.015) << expect[i].what;
        EXPECT_NEAR(m[i].var, expect[i].var, 0.03 * expect[i].var + 0.002) << expect[i].what;
    }
}
