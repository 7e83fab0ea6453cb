/*
 * Checks the three wavelet blocks by running them in small flow graphs and comparing the output
 * with reference data, closed forms or hand-made vectors. run_vectors is the common path: source,
 * block under test, sink. The transform and spline tests first run a Python oracle, then read the
 * input and the expected output it wrote as raw files. Two further tests check that bad orders,
 * sizes and grids are refused when the block is made.
 */
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <wavelet_squash_ff.h>
#include <wavelet_wavelet_ff.h>
#include <wavelet_wvps_ff.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ilen and olen are the vector lengths of source and sink and must match the block's item sizes.
// The result is flat: output vector v starts at v * olen.
std::vector<float> run_vectors(sx_block_sptr block, const std::vector<float>& in, int ilen,
                               int olen, int max_noutput = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("wavelet");
    auto sink = sx_make_vector_sink_f(olen);
    tb->connect(sx_make_vector_source_f(in, false, ilen), 0, block, 0);
    tb->connect(block, 0, sink, 0);
    tb->run(max_noutput);
    return sink->data();
}

// Sums in double, so that float rounding does not eat into the tolerances of the callers.
double energy(const float* v, int n)
{
    double e = 0;
    for (int i = 0; i < n; i++)
        e += double(v[i]) * v[i];
    return e;
}

} // namespace

// Every order and size against the numpy transform from pywt's filters;
// Parseval; forward then inverse gives the input back.
TEST(WaveletFF, MatchesPywtFiltersForEveryOrderAndSize)
{
    sxtest::run_oracle("wavelet.py");
    std::vector<float> in = sxtest::read_vector<float>("wavelet_in.f32");
    std::vector<double> want = sxtest::read_vector<double>("wavelet_out.f64");
    ASSERT_EQ(in.size(), want.size());
    // Runs through the oracle's data, which must be laid out in the order of these loops: orders
    // outside, sizes inside. Nine orders times 2 + 4 + ... + 4096 = 8190 values make 73710 in all.
    size_t at = 0;
    for (int order = 4; order <= 20; order += 2) {
        for (int n = 2; n <= 4096; n *= 2) {
            SCOPED_TRACE("order " + std::to_string(order) + " size " + std::to_string(n));
            std::vector<float> x(in.begin() + at, in.begin() + at + n);
            std::vector<float> two = x;
            two.insert(two.end(), x.begin(), x.end()); // two vectors in one run
            std::vector<float> y =
                run_vectors(wavelet_make_wavelet_ff(n, order, true), two, n, n, 1);
            ASSERT_EQ(size_t(2 * n), y.size());
            // The root mean square of the input; times sqrt(n) it is the vector's norm, so the
            // tolerance below is 1e-5 of that norm. The tiny addend keeps it above zero for an
            // all-zero input.
            double scale = std::sqrt(energy(x.data(), n) / n) + 1e-30;
            for (int i = 0; i < n; i++) {
                ASSERT_NEAR(want[at + i], y[i], 1e-5 * scale * std::sqrt(double(n))) << i;
                // Equal inputs must give bit-identical outputs, which shows that nothing of the
                // first vector leaks into the second.
                ASSERT_EQ(y[i], y[n + i]);
            }
            // The transform is orthogonal, so it keeps the sum of squares.
            EXPECT_NEAR(energy(x.data(), n), energy(y.data(), n), 1e-5 * energy(x.data(), n));
            std::vector<float> back =
                run_vectors(wavelet_make_wavelet_ff(n, order, false), y, n, n, 7);
            for (int i = 0; i < n; i++)
                ASSERT_NEAR(x[i], back[i], 1e-5 * (1 + std::fabs(x[i])) * std::log2(2.0 * n)) << i;
            // Moves to the next case only after the round trip, since want is indexed from at.
            at += n;
        }
    }
    EXPECT_EQ(in.size(), at);
}

TEST(WaveletFF, RefusesOrdersAndSizesGslCannotTake)
{
    // The size 8 is valid, so only the order can be at fault. An invalid_argument is a
    // logic_error, so it would escape this catch and fail the test.
    for (int order : {2, 3, 5, 22, 0, -4}) {
        try {
            wavelet_make_wavelet_ff(8, order, true);
            ADD_FAILURE() << order;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("can't allocate wavelet", e.what());
        }
    }
    for (int size : {3, 6, 0, -8, 1000})
        EXPECT_THROW(wavelet_make_wavelet_ff(size, 4, true), std::invalid_argument) << size;
    // Size 1 is 2^0 and 20 is the highest order taken, so both limits are accepted.
    EXPECT_NO_THROW(wavelet_make_wavelet_ff(1, 20, false));
}

TEST(SquashFF, MatchesScipyNaturalCubicSpline)
{
    struct Case {
        int ni, no, seed;
    } cases[] = {{3, 5, 1}, {17, 40, 2}, {64, 9, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ni);
        sxtest::run_oracle("squash.py", std::to_string(c.ni) + " " + std::to_string(c.no) + " 4 " +
                                            std::to_string(c.seed));
        // The grids are read back as the floats the oracle wrote, so block and oracle work from
        // the same abscissae.
        std::vector<float> igrid = sxtest::read_vector<float>("squash_igrid.f32");
        std::vector<float> ogrid = sxtest::read_vector<float>("squash_ogrid.f32");
        std::vector<float> in = sxtest::read_vector<float>("squash_in.f32");
        std::vector<double> want = sxtest::read_vector<double>("squash_out.f64");
        std::vector<float> got =
            run_vectors(wavelet_make_squash_ff(igrid, ogrid), in, c.ni, c.no, 1);
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(want[i], got[i], 1e-4 * (1 + std::fabs(want[i]))) << i;
        // On its own grid the spline gives the input back.
        std::vector<float> same = run_vectors(wavelet_make_squash_ff(igrid, igrid), in, c.ni, c.ni);
        for (size_t i = 0; i < in.size(); i++)
            ASSERT_NEAR(in[i], same[i], 1e-6 * (1 + std::fabs(in[i]))) << i;
    }
}

TEST(SquashFF, RefusesGridsGslCannotTake)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> igrid, ogrid;
    } cases[] = {
        {"two points", {0, 1}, {0.5f}},
        {"not increasing", {0, 2, 1}, {0.5f}},
        {"repeated abscissa", {0, 1, 1, 2}, {0.5f}},
        {"NaN abscissa", {0, nan, 2}, {0.5f}},
        {"below the range", {0, 1, 2}, {-0.1f}},
        {"above the range", {0, 1, 2}, {2.1f}},
        {"NaN output abscissa", {0, 1, 2}, {nan}},
        {"infinite output abscissa", {0, 1, 2}, {inf}},
        {"negative infinite output abscissa", {0, 1, 2}, {-inf}},
        {"no output abscissae", {0, 1, 2}, {}},
    };
    // The factory itself must throw, before any graph exists.
    for (const Case& c : cases)
        EXPECT_THROW(wavelet_make_squash_ff(c.igrid, c.ogrid), std::invalid_argument) << c.what;
    // The smallest grid allowed, with output points exactly on both ends of the range, which is
    // inclusive.
    EXPECT_NO_THROW(wavelet_make_squash_ff({0, 1, 2}, {0, 2}));
}

TEST(WvpsFF, OctavePowers)
{
    // 12 gives 4 because 11 has four bits; 1 gives 0 because no coefficient is left beside the
    // first.
    struct Case {
        int ilen, nscales;
    } sizes[] = {{8, 3}, {9, 4}, {2, 1}, {1, 0}, {1024, 10}, {12, 4}};
    for (const Case& c : sizes)
        EXPECT_EQ(c.nscales, wavelet_wvps_ff::nscales_of(c.ilen)) << c.ilen;
    // In the first vector x[0]^2 is 4, so the octaves are 4/4 = 1, 0/4 = 0 and 16/4 = 4. The
    // second starts with 0 and must give zeros in spite of its fives.
    std::vector<float> in = {2, 2, 0, 0, 4, 0, 0, 0, 0, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(std::vector<float>({1, 0, 4, 0, 0, 0}),
              run_vectors(wavelet_make_wvps_ff(8), in, 8, 3));
}

// Against the closed form on random vectors, lengths that are powers of
// two and lengths that are not (the last octave stops at the vector's end).
TEST(WvpsFF, MatchesTheClosedForm)
{
    // A fixed seed makes each run see the same vectors.
    std::mt19937 gen(4);
    std::normal_distribution<float> d(0, 1);
    for (int ilen : {16, 9, 12, 100}) {
        SCOPED_TRACE(ilen);
        int ns = wavelet_wvps_ff::nscales_of(ilen);
        std::vector<float> in(ilen * 5);
        for (float& x : in)
            x = d(gen);
        std::vector<float> got = run_vectors(wavelet_make_wvps_ff(ilen), in, ilen, ns, 7);
        ASSERT_EQ(size_t(5 * ns), got.size());
        for (int v = 0; v < 5; v++) {
            const float* x = &in[v * ilen];
            for (int j = 0; j < ns; j++) {
                // The reference is summed in double. For length 9 the last octave holds only k =
                // 8, for length 100 it holds k = 64 to 99.
                double sum = 0;
                for (int k = 1 << j; k < std::min(2 << j, ilen); k++)
                    sum += double(x[k]) * x[k];
                // The tolerance grows with the expected value, because a small x[0] makes the
                // quotient large.
                EXPECT_NEAR(sum / (double(x[0]) * x[0]), got[v * ns + j],
                            1e-5 * (1 + sum / (double(x[0]) * x[0])));
            }
        }
    }
}
