/*
 * Tests the filter design function sx_remez for its argument checks, its agreement with scipy and
 * the frequency response of its results. Band edges are fractions of the Nyquist frequency, and an
 * order of n gives n + 1 taps. failure_of gathers the failure text from both the exception and
 * stderr, while amplitude evaluates a finished design at one frequency. The scipy comparison
 * computes all its designs first, then makes one oracle call for the whole batch and reads back
 * one file per case.
 */
#include <sx_remez.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<double> dv;

// Writes 17 significant digits, enough for each double to reach the script unchanged. An empty
// vector gives an empty string, which is why the caller puts "-" for missing weights.
std::string join(const dv& v)
{
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        char buf[32];
        snprintf(buf, sizeof buf, "%.17g", v[i]);
        s += (i ? "," : "") + std::string(buf);
    }
    return s;
}

// Amplitude of a linear-phase response at f (fraction of the Nyquist
// frequency): the magnitude of the DTFT with its linear phase removed.
double amplitude(const dv& h, double f)
{
    const double w = M_PI * f;
    // M is the centre of the taps: 16 for 33 taps, 15.5 for 32. Being a double, it also makes n -
    // M go negative for the first half although n is unsigned.
    const double M = (h.size() - 1) / 2.0;
    double re = 0, im = 0;
    for (size_t n = 0; n < h.size(); ++n) {
        re += h[n] * std::cos(w * (n - M));
        im -= h[n] * std::sin(w * (n - M));
    }
    // Symmetric taps leave only re and antisymmetric ones only im, so one function serves every
    // filter type. The result has no sign.
    return std::hypot(re, im);
}

// Runs the design and returns the failure text it raised and wrote.
std::string failure_of(int order, const dv& bands, const dv& ampl, const dv& weights,
                       const std::string& type, int density)
{
    testing::internal::CaptureStderr();
    std::string what = "(no exception)";
    try {
        sx_remez(order, bands, ampl, weights, type, density);
    } catch (const std::runtime_error& e) {
        what = e.what();
    }
    // The text on stderr must be the exception's text plus a newline. If nothing was thrown,
    // stderr does not hold "(no exception)" and this check fails as well.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, what + "\n");
    return what;
}

} // namespace

TEST(Remez, ArgumentChecksInOrderWithTheirTexts)
{
    const dv lp = {0, 0.2, 0.3, 1};
    const dv lpm = {1, 1, 0, 0};
    struct Case {
        int order;
        dv bands, ampl, weights;
        std::string type;
        int density;
        std::string text;
    };
    // Rows that break several rules at once fix the order of the checks: order -5 with an unknown
    // type and density 2 still reports the number of taps. Order 1 fails because it means two
    // taps. NaN fails the ordering test, since a comparison with it is false, while infinities at
    // the ends are in order and fail only the range test.
    const Case cases[] = {
        {1, lp, lpm, {}, "bandpass", 16, "sx_remez: number of taps must be >= 3"},
        {-5, lp, lpm, {}, "nonsense", 2, "sx_remez: number of taps must be >= 3"},
        {10,
         {0, 0.4, 0.5},
         {1, 1, 0},
         {},
         "bandpass",
         16,
         "sx_remez: must have an even number of band edges"},
        {10, {}, {}, {}, "bandpass", 16, "sx_remez: must have an even number of band edges"},
        {10,
         {0, 0.5, 0.4, 1},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be nondecreasing"},
        {10,
         {0, 0.5, 0.6, 1.1},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be in the range [0,1]"},
        {10,
         {-0.1, 0.5, 0.6, 1},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be in the range [0,1]"},
        {10,
         lp,
         {1, 1, 0},
         {},
         "bandpass",
         16,
         "sx_remez: must have one response magnitude for each band edge"},
        {10,
         lp,
         lpm,
         {1},
         "bandpass",
         16,
         "sx_remez: need one weight for each band [=length(band)/2]"},
        {10, lp, lpm, {1, 1}, "lowpass", 16, "sx_remez: unknown ftype 'lowpass'"},
        {10, lp, lpm, {1, 1}, "Bandpass", 16, "sx_remez: unknown ftype 'Bandpass'"},
        {10, lp, lpm, {1, 1}, "bandpass", 15, "sx_remez: grid_density is too low; must be >= 16"},
        // NaN and infinite edges fail the edge checks.
        {10,
         {0, NAN, 0.3, 1},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be nondecreasing"},
        {10,
         {NAN, 0.2, 0.3, 1},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be nondecreasing"},
        {10,
         {0, 0.2, 0.3, NAN},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be nondecreasing"},
        {10,
         {0, 0.2, 0.3, INFINITY},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be in the range [0,1]"},
        {10,
         {-INFINITY, 0.2, 0.3, 1},
         lpm,
         {},
         "bandpass",
         16,
         "sx_remez: band edges must be in the range [0,1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure_of(c.order, c.bands, c.ampl, c.weights, c.type, c.density), c.text);
    }
    // The same arguments with nothing wrong, at the lowest density allowed, must succeed; this
    // shows that each failure above comes from the one value changed.
    EXPECT_EQ(sx_remez(10, lp, lpm, {1, 1}, "bandpass", 16).size(), 11u);
}

TEST(Remez, DesignsMatchScipy)
{
    // scipy takes one desired value per band (for a differentiator, the
    // slope over the frequency in cycles per sample) and gives antisymmetric
    // designs the opposite sign.
    struct Case {
        int order;
        dv bands, ampl, weights;
        std::string type;
        dv scipy_desired;
    };
    // Each type appears with both even and odd orders. For the differentiators the ramp reaches
    // 0.9 * pi at 0.9 of Nyquist, which is 0.45 cycles per sample, so scipy's slope is 0.9 * pi /
    // 0.45 = 2 * pi; the last row gives 0.5 / 0.5 = 1.
    const Case cases[] = {
        {32, {0, 0.2, 0.3, 1}, {1, 1, 0, 0}, {}, "bandpass", {1, 0}},
        {33, {0, 0.2, 0.3, 1}, {1, 1, 0, 0}, {}, "bandpass", {1, 0}},
        {2, {0, 0.2, 0.3, 1}, {1, 1, 0, 0}, {}, "bandpass", {1, 0}},
        {60, {0, 0.1, 0.2, 0.5, 0.6, 1}, {0, 0, 1, 1, 0, 0}, {10, 1, 10}, "bandpass", {0, 1, 0}},
        {46, {0, 0.3, 0.4, 1}, {0, 0, 2, 2}, {1, 4}, "bandpass", {0, 2}},
        {30, {0.1, 0.9}, {1, 1}, {}, "hilbert", {1}},
        {31, {0.05, 0.95}, {1, 1}, {}, "hilbert", {1}},
        {20, {0.01, 0.99}, {1, 1}, {}, "hilbert", {1}},
        {30, {0, 0.9}, {0, 0.9 * M_PI}, {}, "differentiator", {2 * M_PI}},
        {31, {0, 0.9}, {0, 0.9 * M_PI}, {}, "differentiator", {2 * M_PI}},
        {25, {0, 1}, {0, 0.5}, {}, "differentiator", {1}},
    };
    std::vector<std::string> args;
    std::vector<dv> got;
    for (const Case& c : cases) {
        // Packs a case as taps:bands:desired:type:weights. scipy counts taps, hence order + 1; the
        // first case starts with 33 and ends with "1,0:bandpass:-".
        args.push_back(std::to_string(c.order + 1) + ":" + join(c.bands) + ":" +
                       join(c.scipy_desired) + ":" + c.type + ":" +
                       (c.weights.empty() ? "-" : join(c.weights)));
        got.push_back(sx_remez(c.order, c.bands, c.ampl, c.weights, c.type, 16));
    }
    std::string all = "remez_scipy";
    for (const std::string& a : args)
        all += " " + a;
    sxtest::run_oracle("remez.py", all);

    for (size_t k = 0; k < args.size(); ++k) {
        SCOPED_TRACE(args[k]);
        // Result files are numbered by argument position, so cases, args and got must keep the
        // same order.
        const dv want = sxtest::read_vector<double>("remez_scipy." + std::to_string(k));
        const dv& h = got[k];
        const double sign = cases[k].type == "bandpass" ? 1 : -1;
        ASSERT_EQ(h.size(), want.size());
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_NEAR(h[i], sign * want[i], 1e-6) << "tap " << i;
        // Checks symmetry about the centre, or antisymmetry where sign is -1. This holds by
        // construction and gets a far tighter tolerance than the match between two iterative
        // designs.
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_NEAR(h[i], sign * h[h.size() - 1 - i], 1e-12) << "tap " << i;
    }
}

TEST(Remez, LowPassRipplesEvenlyAboutOne)
{
    const dv h = sx_remez(32, {0, 0.2, 0.3, 1}, {1, 1, 0, 0}, {}, "bandpass", 16);
    ASSERT_EQ(h.size(), 33u);
    // The starting values lie outside the range expected in the pass band, so the first samples
    // replace them.
    double lo = 2, hi = 0, stop = 0;
    for (int i = 0; i <= 2000; ++i) {
        const double f = i / 2000.0;
        const double a = amplitude(h, f);
        // Frequencies between 0.2 and 0.3 belong to no band; the design leaves them unconstrained,
        // so they are skipped.
        if (f <= 0.2) {
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        } else if (f >= 0.3) {
            stop = std::max(stop, a);
        }
    }
    // Equal weights give equal deviations in both bands.
    EXPECT_NEAR(1 - lo, hi - 1, 1e-4);
    EXPECT_NEAR(hi - 1, stop, 1e-4);
    EXPECT_LT(stop, 0.03);
}

TEST(Remez, HilbertIsAntisymmetricWithZeroCentre)
{
    const dv h = sx_remez(30, {0.1, 0.9}, {1, 1}, {}, "hilbert", 16);
    ASSERT_EQ(h.size(), 31u);
    // Tap 15 is its own mirror image among 31, so antisymmetry forces it to zero.
    EXPECT_NEAR(h[15], 0, 1e-12);
    for (int n = 0; n < 31; ++n)
        EXPECT_NEAR(h[n], -h[30 - n], 1e-12);
    for (double f : {0.1, 0.3, 0.5, 0.7, 0.9})
        EXPECT_NEAR(amplitude(h, f), 1, 0.02) << f;
}

TEST(Remez, DifferentiatorFollowsItsRamp)
{
    // Order 30 has a centre tap, which must be zero; order 31 has an even number of taps and none
    // in the middle.
    for (int order : {30, 31}) {
        SCOPED_TRACE(order);
        const dv h = sx_remez(order, {0, 0.9}, {0, 0.9 * M_PI}, {}, "differentiator", 16);
        ASSERT_EQ(h.size(), size_t(order + 1));
        for (int n = 0; n <= order; ++n)
            EXPECT_NEAR(h[n], -h[order - n], 1e-12);
        // The ideal differentiator's amplitude is the angular frequency.
        for (double f : {0.05, 0.2, 0.4, 0.6, 0.8})
            EXPECT_NEAR(amplitude(h, f), M_PI * f, 0.01 * M_PI * f) << f;
    }
}

TEST(Remez, BandsOfOneGridPointAreKept)
{
    // A zero-width notch band and one a single grid step wide each become
    // one grid point with a finite desired value, and the design honours it.
    const double step = 1.0 / (16 * 16); // twice 0.5 / (density * r), r = 16
    struct Case {
        dv bands, ampl;
        double notch;
    };
    const Case cases[] = {
        {{0, 0.3, 0.5, 0.5, 0.7, 1}, {1, 1, 0, 0, 1, 1}, 0.5},
        {{0, 0.2, 0.5, 0.5 + step, 0.8, 1}, {1, 1, 0, 0, 1, 1}, 0.5 + step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.bands));
        const dv h = sx_remez(30, c.bands, c.ampl, {}, "bandpass", 16);
        ASSERT_EQ(h.size(), 31u);
        // Interpolating the desired value across a band of zero width would divide zero by zero,
        // and the NaN would spread through the taps.
        for (double t : h)
            ASSERT_TRUE(std::isfinite(t));
        EXPECT_LT(amplitude(h, c.notch), 0.01);
        EXPECT_NEAR(amplitude(h, 0.1), 1, 0.05);
        EXPECT_NEAR(amplitude(h, 0.9), 1, 0.05);
    }
    // A pass band of zero width at 0 Hz.
    const dv h = sx_remez(32, {0, 0, 0.4, 1}, {0, 0, 1, 1}, {}, "bandpass", 16);
    // At 0 Hz the amplitude is the absolute value of the sum of the taps, so that sum must nearly
    // vanish.
    EXPECT_LT(amplitude(h, 0), 0.01);
    EXPECT_NEAR(amplitude(h, 0.7), 1, 0.05);
}

TEST(Remez, TooFewGridPointsForTheOrderIsReported)
{
    // Going by the grid step used above, 201 taps give r near 101 and a spacing of about 1 / (16 *
    // 101). A band 0.01 wide then holds only some 16 points, far fewer than the extremals such an
    // order needs.
    EXPECT_EQ(failure_of(200, {0, 0.01}, {1, 1}, {}, "bandpass", 16),
              "sx_remez: insufficient extremals -- cannot continue");
}
