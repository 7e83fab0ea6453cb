/*
 * Checks the tap arrays, tap-count estimates and error texts of sx_firdes. Reference values come
 * from firdes.py: a test turns its cases into colon-separated strings, oracle() runs the script on
 * the whole batch, and result k is compared with the taps the library gives for case k. Other
 * tests use literal values, closed-form properties such as symmetry and the sum of the taps, or
 * exact exception texts. The case list, the argument strings and the results share one index, so
 * they must be filled in the same order. The Kaiser test for extreme beta does its checks in a
 * child process, which reports through its exit code.
 */
#include <sx_firdes.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

typedef sx_firdes F;
typedef std::complex<double> cd;

// Runs firdes.py once over all cases and returns the result of each.
template <typename T>
std::vector<std::vector<T>> oracle(const std::string& prefix, const std::vector<std::string>& cases)
{
    // The prefix goes first and the cases follow, separated by spaces, so a case string must not
    // contain a space itself. Callers join its fields with colons and a pair of cutoffs with a
    // comma.
    std::string args = prefix;
    for (const std::string& c : cases)
        args += " " + c;
    // Must run before the reads below, which expect result i in prefix.i: "firdes_cbp" with three
    // cases gives firdes_cbp.0 to firdes_cbp.2. The tests use different prefixes, so one does not
    // read another's results.
    sxtest::run_oracle("firdes.py", args);
    std::vector<std::vector<T>> out;
    for (size_t i = 0; i < cases.size(); ++i)
        out.push_back(sxtest::read_vector<T>(prefix + "." + std::to_string(i)));
    return out;
}

// 17 significant digits are enough for a double to survive the trip through text unchanged, so the
// script computes with the same value as the library. The longest output, with sign, point and a
// three-digit exponent, is 24 characters and fits the buffer.
std::string num(double x)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// Maps a window type to the name put into the oracle's case strings. There is no default label, so
// a compiler that warns about unhandled enumerators will point here when a type is added. A value
// outside the enumeration falls through to "?".
const char* scipy_name(F::win_type w)
{
    switch (w) {
    case F::WIN_HAMMING:
        return "hamming";
    case F::WIN_HANN:
        return "hann";
    case F::WIN_BLACKMAN:
        return "blackman";
    case F::WIN_RECTANGULAR:
        return "boxcar";
    case F::WIN_KAISER:
        return "kaiser";
    case F::WIN_BLACKMAN_HARRIS:
        return "blackmanharris";
    }
    return "?";
}

// Drives the loops that claim something for all windows. A new window type needs an entry here as
// well as in scipy_name, or those loops pass without testing it.
const F::win_type kAllWindows[] = {F::WIN_HAMMING,     F::WIN_HANN,   F::WIN_BLACKMAN,
                                   F::WIN_RECTANGULAR, F::WIN_KAISER, F::WIN_BLACKMAN_HARRIS};

// Compares mirrored taps for exact equality, not within a tolerance, so both halves must hold
// bit-identical floats. An empty vector passes. A failed ASSERT_EQ returns from this helper alone,
// and the calling test goes on.
void expect_symmetric(const std::vector<float>& t)
{
    for (size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ(t[i], t[t.size() - 1 - i]) << "tap " << i;
}

// Passes when fn throws E, or a class derived from it, with exactly this text. A different
// exception type is not caught here and leaves the test body, where GoogleTest reports it as a
// failure.
template <typename E, typename Fn> void expect_throw_text(Fn fn, const std::string& text)
{
    try {
        fn();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// The texts of the argument checks.
const std::string fs = "sx_firdes check failed: sampling_freq > 0";
// The checks for complex designs are expected to give this same text although they accept a
// negative fa: at a rate of 8000, -4000 passes and -4001 is refused with it.
const std::string fa = "sx_firdes check failed: 0 < fa <= sampling_freq / 2";
const std::string fb = "sx_firdes check failed: 0 < fb <= sampling_freq / 2";
const std::string order = "sx_firdes check failed: fa <= fb";
// Expected from the checks with a single band edge (sanity_check_1f, low_pass, high_pass_2), while
// tw2 is expected from those with two edges and from the tap estimates. The prefixes differ and
// texts are compared exactly, so the two constants are not interchangeable.
const std::string tw1 = "sx_dirdes check failed: transition_width > 0";
const std::string tw2 = "sx_firdes check failed: transition_width > 0";

} // namespace

// ----------------------------------------------------------------------------
// Windows

TEST(FirdesWindow, MatchesScipySymmetricWindows)
{
    struct Case {
        F::win_type type;
        int n;
        double beta;
    };
    // Six windows at eight sizes plus nine extra Kaiser cases make 57. Size 2 consists of the two
    // end points alone, and odd and even sizes differ in having a centre coefficient or not.
    std::vector<Case> cases;
    for (F::win_type w : kAllWindows)
        for (int n : {2, 3, 4, 5, 6, 11, 32, 53})
            cases.push_back({w, n, 6.76});
    for (double beta : {0.0, 3.0, 8.6})
        for (int n : {4, 5, 31})
            cases.push_back({F::WIN_KAISER, n, beta});

    // Beta is sent for every window, including those without such a parameter, so that all cases
    // have the same number of fields.
    std::vector<std::string> args;
    for (const Case& c : cases)
        args.push_back(std::string("window:") + scipy_name(c.type) + ":" + std::to_string(c.n) +
                       ":" + num(c.beta));
    auto want = oracle<double>("firdes_windows", args);

    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(args[k]);
        std::vector<float> w = F::window(c.type, c.n, c.beta);
        // Must stop the test on a mismatch, because the loop below indexes want[k] by the size of
        // w.
        ASSERT_EQ(w.size(), want[k].size());
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_NEAR(w[i], want[k][i], 1e-7) << "coefficient " << i;
        expect_symmetric(w);
    }
}

TEST(FirdesWindow, KnownValues)
{
    std::vector<float> hamming = F::window(F::WIN_HAMMING, 5, 0);
    std::vector<float> hann = F::window(F::WIN_HANN, 5, 0);
    // The values follow from 0.54 - 0.46 cos(2 pi i / 4) and 0.5 - 0.5 cos(2 pi i / 4). For i = 1
    // the cosine is 0, giving 0.54 and 0.5; for i = 2 it is -1, giving 1 in both.
    const double h[] = {0.08, 0.54, 1, 0.54, 0.08};
    const double n[] = {0, 0.5, 1, 0.5, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(hamming[i], h[i], 1e-7);
        EXPECT_NEAR(hann[i], n[i], 1e-7);
    }
    EXPECT_EQ(F::window(F::WIN_RECTANGULAR, 3, 0), std::vector<float>(3, 1.0f));
    // With beta 0 the Kaiser formula is I0(0) / I0(0) at every point, so the window is flat and
    // must equal the rectangular one exactly.
    EXPECT_EQ(F::window(F::WIN_KAISER, 4, 0), std::vector<float>(4, 1.0f));
    // Odd symmetric windows peak at exactly 1 in the centre.
    for (F::win_type w : kAllWindows)
        EXPECT_FLOAT_EQ(F::window(w, 7, 6.76)[3], 1.0f) << w;
}

TEST(FirdesWindow, SizeEdgesAndBadType)
{
    // Size 0 is valid for every type and gives an empty vector, also for the tapered windows that
    // refuse size 1.
    for (F::win_type w : kAllWindows)
        EXPECT_TRUE(F::window(w, 0, 6.76).empty()) << w;
    EXPECT_EQ(F::window(F::WIN_RECTANGULAR, 1, 0), std::vector<float>(1, 1.0f));
    // A one-point tapered window has no defined shape (its formula divides by
    // N - 1): refused rather than returning NaN.
    for (F::win_type w : kAllWindows) {
        if (w == F::WIN_RECTANGULAR)
            continue;
        EXPECT_THROW(F::window(w, 1, 6.76), std::out_of_range) << w;
    }
    // A negative size surfaces as an allocation failure and not as out_of_range, so a caller that
    // catches just out_of_range does not handle it.
    EXPECT_THROW(F::window(F::WIN_HAMMING, -2, 0), std::bad_alloc);
    expect_throw_text<std::out_of_range>([] { F::window(static_cast<F::win_type>(6), 8, 0); },
                                         "sx_firdes:window: type out of range");
}

// Kaiser windows of any finite beta, against the window built from scipy's
// exponentially scaled Bessel function (scipy's own kaiser is NaN from a
// beta of about 713 on). Runs in a child process with a time limit: a
// Bessel series that never ends must fail the test, not stall the suite.
TEST(FirdesWindow, KaiserOfAnyBetaIsFiniteAndMatchesTheScaledBessel)
{
    struct Case {
        int n;
        double beta;
    };
    std::vector<Case> cases;
    // 99.9, 100 and 100.1 step closely across 100, and 700, 713 and 720 lie around the point where
    // the unscaled Bessel function exceeds the range of a double. Seventeen betas at four sizes
    // give 68 cases.
    for (double beta : {-800.0, -6.76, 0.5, 50.0, 99.9, 100.0, 100.1, 300.0, 700.0, 713.0, 720.0,
                        800.0, 1000.0, 1e4, 1e6, 1e300, DBL_MAX})
        for (int n : {2, 5, 32, 101})
            cases.push_back({n, beta});
    std::vector<std::string> args;
    for (const Case& c : cases)
        args.push_back("kaiser_i0e:" + std::to_string(c.n) + ":" + num(c.beta));
    // Fetched before the child process sets its alarm, so the time the script takes does not count
    // against the 30 seconds.
    const auto want = oracle<double>("firdes_kaiser_i0e", args);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Collects problems as text instead of using EXPECT macros, because a failure recorded inside
    // the child process would not reach the parent's test result. An empty string means that all
    // checks passed.
    auto failures = [&]() -> std::string {
        std::ostringstream f;
        for (size_t k = 0; k < cases.size(); ++k) {
            const std::vector<float> w = F::window(F::WIN_KAISER, cases[k].n, cases[k].beta);
            // Skips the comparison on a wrong size, since the loop below would read want[k] out of
            // bounds.
            if (w.size() != want[k].size()) {
                f << args[k] << ": size " << w.size() << "\n";
                continue;
            }
            for (size_t i = 0; i < w.size(); ++i) {
                // For e = 1 the absolute limit of 1e-7 decides; for e = 1e-3 the relative one
                // does, allowing 1e-9. Below 1e-37, close to the smallest normal float, precision
                // is lost in the type itself and the absolute limit alone applies. A NaN makes the
                // comparisons false and so counts as not near.
                const double e = want[k][i];
                // Absolute near 1, relative for coefficients of normal float size.
                const bool near =
                    std::fabs(w[i] - e) <= 1e-7 && (e < 1e-37 || std::fabs(w[i] - e) <= 1e-6 * e);
                if (!std::isfinite(w[i]) || !near || w[i] != w[w.size() - 1 - i])
                    f << args[k] << ": coefficient " << i << " is " << w[i] << ", want " << e
                      << "\n";
            }
        }
        // A sign of beta makes no difference.
        if (F::window(F::WIN_KAISER, 31, -800) != F::window(F::WIN_KAISER, 31, 800))
            f << "beta -800 differs from 800\n";
        // Designs with such windows give finite taps (the low pass summing to
        // its gain), or refuse taps that cannot be scaled: the Hilbert
        // transformer of a window that is 0 off its centre.
        const std::string text = "sx_firdes: design gives non-finite taps";
        // All these values are finite, so the low pass and the band reject must accept them. An
        // exception from either would leave the lambda and keep the child from exiting with 0.
        for (double beta : {720.0, 800.0, 1e4, 1e300, -800.0}) {
            const std::vector<float> lp = F::low_pass(2, 8000, 1000, 500, F::WIN_KAISER, beta);
            if (std::fabs(std::accumulate(lp.begin(), lp.end(), 0.0) - 2.0) > 1e-5)
                f << "low_pass beta " << beta << " does not sum to its gain\n";
            F::band_reject_2(1, 8000, 1000, 2000, 300, 60, F::WIN_KAISER, beta);
            // The centre tap of a Hilbert transformer is 0 anyway, so a window that vanishes
            // everywhere else leaves nothing to scale. That is expected at 1e300 alone; the other
            // betas must be accepted, and a refusal with any other text is reported too.
            try {
                F::hilbert(31, F::WIN_KAISER, beta);
                if (beta == 1e300)
                    f << "hilbert beta 1e300 accepted\n";
            } catch (const std::out_of_range& e) {
                if (e.what() != text || beta != 1e300)
                    f << "hilbert beta " << beta << ": " << e.what() << "\n";
            }
        }
        // A non-finite beta has no window: refused at once, also by the designs.
        for (double beta : {nan, inf, -inf}) {
            // One direct window call and three designs, so that the refusal is seen both at its
            // source and through callers. The functions capture beta by reference and are run
            // within the same loop pass.
            const std::function<void()> calls[] = {
                [&] { F::window(F::WIN_KAISER, 31, beta); },
                [&] { F::low_pass(1, 8000, 1000, 500, F::WIN_KAISER, beta); },
                [&] { F::complex_band_pass_2(1, 8000, -500, 500, 300, 60, F::WIN_KAISER, beta); },
                [&] { F::hilbert(31, F::WIN_KAISER, beta); },
            };
            for (const auto& call : calls) {
                try {
                    call();
                    f << "beta " << beta << " accepted\n";
                } catch (const std::out_of_range& e) {
                    if (e.what() != text)
                        f << "beta " << beta << ": " << e.what() << "\n";
                }
            }
        }
        // Other windows ignore beta.
        if (F::window(F::WIN_HAMMING, 5, nan) != F::window(F::WIN_HAMMING, 5, 0))
            f << "Hamming depends on beta\n";
        return f.str();
    };
    // SIGALRM ends the child by a signal, which is not an exit with code 0, so a hang fails the
    // test. The report goes to stderr before _exit, which skips the normal shutdown; stderr is
    // unbuffered, so no text is lost.
    EXPECT_EXIT(
        {
            alarm(30);
            const std::string f = failures();
            std::fputs(f.c_str(), stderr);
            _exit(f.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ----------------------------------------------------------------------------
// Estimates, checks, Bessel function

TEST(FirdesEstimates, TapCounts)
{
    EXPECT_EQ(F::compute_ntaps(8000, 500, F::WIN_HAMMING, 0), 53);
    EXPECT_EQ(F::compute_ntaps(2e7, 620e3, F::WIN_HAMMING, 0), 107);
    EXPECT_EQ(F::compute_ntaps(8000, 500, F::WIN_HANN, 0), 51);     // 49.6 -> 50 -> 51
    EXPECT_EQ(F::compute_ntaps(8000, 500, F::WIN_BLACKMAN, 0), 89); // 88
    EXPECT_EQ(F::compute_ntaps(8000, 500, F::WIN_RECTANGULAR, 0), 33);
    EXPECT_EQ(F::compute_ntaps(8000, 500, F::WIN_KAISER, 0), 161);
    // Blackman-Harris has its own factor, 7.8: 124.8 + 0.5 truncates to 125.
    EXPECT_EQ(F::compute_ntaps(8000, 500, F::WIN_BLACKMAN_HARRIS, 0), 125);
    expect_throw_text<std::out_of_range>(
        [] { F::compute_ntaps(8000, 500, static_cast<F::win_type>(6), 0); },
        "sx_firdes:window: type out of range");

    // Here the count comes from attenuation * rate / (22 * width): 66 * 8000 / 11000 = 48, made
    // odd as 49. The second case gives 96.8, truncated to 96 and raised to 97.
    EXPECT_EQ(F::compute_ntaps_windes(8000, 500, 66), 49);
    EXPECT_EQ(F::compute_ntaps_windes(2e7, 620e3, 66), 97);
    EXPECT_EQ(F::compute_ntaps_windes(8000, 400, 66), 61); // 60 made odd
}

// The estimates refuse what the designs refuse, with the same texts, and
// tap counts beyond 2^26; nothing gives a negative count or an allocation
// failure.
TEST(FirdesEstimates, RefuseWhatTheDesignsRefuse)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string& tw = tw2;
    const std::string att = "sx_firdes check failed: attenuation_dB >= 0";
    const std::string many = "sx_firdes: design needs too many taps";
    // The members fs and tw are numbers. In the initialisers of the table below, the same names
    // mean the expected texts: the constant fs and the local reference tw.
    struct Case {
        double fs, tw, att;
        std::string text;
    };
    // The limit of 2^26 is 67108864. A width of 1e-4 already asks for about 2.6e8 taps by the
    // Hamming factor and 2.4e8 by attenuation, so both estimates must refuse it. In the last row
    // the quotient overflows to infinity, which must be caught before it is converted to an
    // integer.
    const Case cases[] = {
        {0, 500, 66, fs},          {-8000, 500, 66, fs},     {nan, 500, 66, fs},
        {inf, 500, 66, fs},        {-inf, 500, 66, fs},      {8000, 0, 66, tw},
        {8000, -500, 66, tw},      {8000, nan, 66, tw},      {8000, inf, 66, tw},
        {8000, -inf, 66, tw},      {8000, 1e-300, 66, many}, {8000, 1e-4, 66, many},
        {1e308, 1e-308, 66, many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(num(c.fs) + " " + num(c.tw));
        expect_throw_text<std::out_of_range>(
            [&] { F::compute_ntaps(c.fs, c.tw, F::WIN_HAMMING, 0); }, c.text);
        expect_throw_text<std::out_of_range>([&] { F::compute_ntaps_windes(c.fs, c.tw, c.att); },
                                             c.text);
    }
    // -1e-9 shows that the bound lies exactly at 0, with no tolerance. Positive infinity is
    // missing from the list because it satisfies attenuation_dB >= 0; it is refused further down
    // for its tap count.
    for (double a : {-66.0, -1e-9, nan, -inf}) {
        SCOPED_TRACE(a);
        expect_throw_text<std::out_of_range>([&] { F::compute_ntaps_windes(8000, 500, a); }, att);
        // The attenuation-driven designs refuse it the same way.
        expect_throw_text<std::out_of_range>(
            [&] { F::low_pass_2(1, 8000, 1000, 500, a, F::WIN_HAMMING, 0); }, att);
        expect_throw_text<std::out_of_range>(
            [&] { F::complex_band_pass_2(1, 8000, -500, 500, 100, a, F::WIN_HAMMING, 0); }, att);
    }
    expect_throw_text<std::out_of_range>([&] { F::compute_ntaps_windes(8000, 500, inf); }, many);
    expect_throw_text<std::out_of_range>([] { F::compute_ntaps_windes(8000, 1e-3, 1e6); }, many);
    // Designs whose estimate is beyond the limit refuse it.
    expect_throw_text<std::out_of_range>(
        [] { F::low_pass(1, 8000, 1000, 1e-300, F::WIN_HAMMING, 0); }, many);
    // The Kaiser factor is 10, so this asks for 10 * 8000 / 1e-4 = 8e8 taps.
    expect_throw_text<std::out_of_range>(
        [] { F::band_pass(1, 8000, 1000, 2000, 1e-4, F::WIN_KAISER, 8); }, many);
    expect_throw_text<std::out_of_range>(
        [] { F::high_pass_2(1, 8000, 1000, 1e-300, 60, F::WIN_HAMMING, 0); }, many);

    // Just below the limit and at the bottom, the counts of the formulas.
    EXPECT_EQ(F::compute_ntaps(8000, 1e-3, F::WIN_HAMMING, 0), 26400001); // 26400000.5
    EXPECT_EQ(F::compute_ntaps_windes(8000, 1e-3, 66), 24000001);
    // The formulas give 0 taps here and about 0.00003 in the next line. Raising an even count to
    // odd turns both into 1, the smallest estimate possible.
    EXPECT_EQ(F::compute_ntaps_windes(8000, 500, 0), 1);
    EXPECT_EQ(F::compute_ntaps(8000, 1e9, F::WIN_HAMMING, 0), 1);
}

TEST(FirdesChecks, PassesAndFailuresWithTheirTexts)
{
    // The limits themselves are allowed: a cutoff at exactly half the rate, equal band edges, and
    // a complex band reaching from -4000 to 4000.
    EXPECT_NO_THROW(F::sanity_check_1f(8000, 4000, 1));
    EXPECT_NO_THROW(F::sanity_check_2f(8000, 1000, 1000, 1));
    EXPECT_NO_THROW(F::sanity_check_2f_c(8000, -3000, 1000, 100));
    EXPECT_NO_THROW(F::sanity_check_2f_c(8000, -4000, 4000, 100));

    struct Case {
        std::function<void()> call;
        std::string text;
    };
    // The texts also fix the order of the checks. With a rate of 0 a band edge of 1000 is out of
    // range as well, yet the sampling_freq text is expected, so that check has to come first.
    const Case cases[] = {
        {[] { F::sanity_check_1f(0, 1000, 1); }, fs},
        {[] { F::sanity_check_1f(8000, 4000.5, 1); }, fa},
        {[] { F::sanity_check_1f(8000, 0, 1); }, fa},
        {[] { F::sanity_check_1f(8000, 1000, 0); }, tw1},
        {[] { F::sanity_check_2f(-1, 1000, 2000, 1); }, fs},
        {[] { F::sanity_check_2f(8000, -3000, 1000, 100); }, fa},
        {[] { F::sanity_check_2f(8000, 1000, 4001, 100); }, fb},
        {[] { F::sanity_check_2f(8000, 2000, 1000, 100); }, order},
        {[] { F::sanity_check_2f(8000, 1000, 2000, -1); }, tw2},
        {[] { F::sanity_check_2f_c(0, -1000, 1000, 1); }, fs},
        {[] { F::sanity_check_2f_c(8000, -4001, 1000, 1); }, fa},
        {[] { F::sanity_check_2f_c(8000, -1000, 4001, 1); }, fb},
        {[] { F::sanity_check_2f_c(8000, 1000, -1000, 1); }, order},
        {[] { F::sanity_check_2f_c(8000, -1000, 1000, 0); }, tw2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        expect_throw_text<std::out_of_range>(cases[i].call, cases[i].text);
    }
}

// A NaN or an infinity in any argument fails that argument's check.
TEST(FirdesChecks, NonFiniteArgumentsFailTheirOwnCheck)
{
    // Takes the arguments as a vector so that one loop can replace any of them by position,
    // whatever the number of parameters.
    typedef std::function<void(const std::vector<double>&)> Check;
    struct Case {
        const char* name;
        Check check;
        std::vector<double> good;
        std::vector<std::string> texts; // per argument
    };
    // good and texts run in parallel: texts[i] is the refusal expected when good[i] is replaced.
    // An infinite fa also exceeds fb, but its own text is expected, so the range checks must
    // precede the ordering check.
    const Case cases[] = {
        {"1f",
         [](const std::vector<double>& a) { F::sanity_check_1f(a[0], a[1], a[2]); },
         {8000, 1000, 100},
         {fs, fa, tw1}},
        {"2f",
         [](const std::vector<double>& a) { F::sanity_check_2f(a[0], a[1], a[2], a[3]); },
         {8000, 1000, 2000, 100},
         {fs, fa, fb, tw2}},
        {"2f_c",
         [](const std::vector<double>& a) { F::sanity_check_2f_c(a[0], a[1], a[2], a[3]); },
         {8000, -1000, 2000, 100},
         {fs, fa, fb, tw2}},
        {"low_pass",
         [](const std::vector<double>& a) { F::low_pass(1, a[0], a[1], a[2], F::WIN_HAMMING, 0); },
         {8000, 1000, 100},
         {fs, fa, tw1}},
        {"band_reject_2",
         [](const std::vector<double>& a) {
             F::band_reject_2(1, a[0], a[1], a[2], a[3], 60, F::WIN_HAMMING, 0);
         },
         {8000, 1000, 2000, 100},
         {fs, fa, fb, tw2}},
    };
    for (const Case& c : cases) {
        // The unmodified arguments must pass first; otherwise a throw below could not be
        // attributed to the replaced value.
        EXPECT_NO_THROW(c.check(c.good)) << c.name;
        for (size_t i = 0; i < c.good.size(); ++i) {
            for (double bad :
                 {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()}) {
                SCOPED_TRACE(std::string(c.name) + " argument " + std::to_string(i) + " = " +
                             num(bad));
                // Starts from a fresh copy each time, so that exactly one argument is bad.
                std::vector<double> args = c.good;
                args[i] = bad;
                expect_throw_text<std::out_of_range>([&] { c.check(args); }, c.texts[i]);
            }
        }
    }
}

TEST(FirdesBessel, MatchesTheStandardLibrary)
{
    EXPECT_EQ(F::bessi0(0), 1.0);
    EXPECT_NEAR(F::bessi0(1), 1.266066, 1e-6);
    // The result is divided by the reference, which makes 5e-7 a relative limit; I0(20) is about
    // 4e7, so an absolute one would be far stricter there. I0 is even, and the standard function
    // is defined for arguments from 0 up, hence the fabs for -2.5 and -8.
    for (double x : {0.1, 0.5, 1.0, 2.0, 3.7, 3.75, 5.0, 6.76, 10.0, 20.0, -2.5, -8.0}) {
        const double want = std::cyl_bessel_i(0.0, std::fabs(x));
        EXPECT_NEAR(F::bessi0(x) / want, 1.0, 5e-7) << x;
    }
}

// ----------------------------------------------------------------------------
// Windowed-sinc designs against scipy.signal.firwin

TEST(FirdesDesign, WindowedSincDesignsMatchFirwin)
{
    // design yields the taps under test, while the remaining fields describe the same filter to
    // the oracle. The cutoffs are repeated as text and have to be kept equal to the numbers in the
    // call. pass_zero tells whether the filter passes 0 Hz, as low pass and band reject do.
    struct Case {
        std::string name;
        std::function<std::vector<float>()> design;
        std::string cutoffs;
        bool pass_zero;
        F::win_type window;
        double beta;
        double fs;
        double gain;
    };
    std::vector<Case> cases;
    for (F::win_type w : kAllWindows) {
        // The closures capture w by value because they run after this loop has ended.
        cases.push_back({"low_pass", [w] { return F::low_pass(1, 8000, 1750, 500, w, 6.76); },
                         "1750", true, w, 6.76, 8000, 1});
        cases.push_back({"high_pass", [w] { return F::high_pass(1, 8000, 1750, 500, w, 6.76); },
                         "1750", false, w, 6.76, 8000, 1});
        cases.push_back({"band_pass",
                         [w] { return F::band_pass(1, 2e7, 3.11e6, 8.39e6, 620e3, w, 6.76); },
                         "3110000,8390000", false, w, 6.76, 2e7, 1});
        cases.push_back({"band_reject",
                         [w] { return F::band_reject(1, 8000, 1000, 2000, 300, w, 6.76); },
                         "1000,2000", true, w, 6.76, 8000, 1});
    }
    cases.push_back({"low_pass gain",
                     [] { return F::low_pass(2.5, 48000, 3000, 1000, F::WIN_KAISER, 8.6); }, "3000",
                     true, F::WIN_KAISER, 8.6, 48000, 2.5});
    cases.push_back({"high_pass gain",
                     [] { return F::high_pass(0.5, 48000, 20000, 1000, F::WIN_HANN, 0); }, "20000",
                     false, F::WIN_HANN, 0, 48000, 0.5});
    cases.push_back({"low_pass_2",
                     [] { return F::low_pass_2(1, 8000, 1750, 500, 66, F::WIN_HAMMING, 6.76); },
                     "1750", true, F::WIN_HAMMING, 6.76, 8000, 1});
    cases.push_back({"high_pass_2",
                     [] { return F::high_pass_2(1, 8000, 1750, 500, 66, F::WIN_BLACKMAN, 0); },
                     "1750", false, F::WIN_BLACKMAN, 0, 8000, 1});
    cases.push_back(
        {"band_pass_2",
         [] { return F::band_pass_2(1, 2e7, 3.11e6, 8.39e6, 620e3, 66, F::WIN_HAMMING, 6.76); },
         "3110000,8390000", false, F::WIN_HAMMING, 6.76, 2e7, 1});
    // The case with another attenuation: 50 * 8000 / (22 * 200) is 90.9, which ends up as 91 taps,
    // so its string begins with firwin:91:500,2500:1:kaiser.
    cases.push_back({"band_reject_2",
                     [] { return F::band_reject_2(3, 8000, 500, 2500, 200, 50, F::WIN_KAISER, 5); },
                     "500,2500", true, F::WIN_KAISER, 5, 8000, 3});

    std::vector<std::vector<float>> got;
    std::vector<std::string> args;
    // The length sent to the oracle is that of the design itself, so this test compares tap values
    // but cannot detect a wrong count. TapCounts and KnownTapValues pin the counts.
    for (const Case& c : cases) {
        got.push_back(c.design());
        args.push_back("firwin:" + std::to_string(got.back().size()) + ":" + c.cutoffs + ":" +
                       (c.pass_zero ? "1" : "0") + ":" + scipy_name(c.window) + ":" + num(c.beta) +
                       ":" + num(c.fs));
    }
    auto want = oracle<double>("firdes_firwin", args);

    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name + " " + args[k]);
        const std::vector<float>& t = got[k];
        // An odd length gives the filter a centre tap. A symmetric filter of even length has zero
        // response at half the sampling rate, which high pass and band reject must let through.
        ASSERT_EQ(t.size() % 2, 1u);
        ASSERT_EQ(t.size(), want[k].size());
        // The reference has unit gain, so both the expected value and the tolerance are multiplied
        // by the gain of the case.
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], cases[k].gain * want[k][i], 1e-6 * cases[k].gain) << "tap " << i;
        expect_symmetric(t);
    }
}

TEST(FirdesDesign, KnownTapValues)
{
    struct Case {
        const char* name;
        std::vector<float> taps;
        size_t ntaps;
        std::vector<std::pair<int, double>> values;
    };
    // The listed indices stop at the centre because the second half mirrors the first. The low
    // pass has its centre at 26 with a value near 2 * 1750 / 8000 = 0.4375. Tap 10 lies 16 samples
    // away, where the sinc argument is 0.4375 * 16 = 7, a whole number, so the tap is 0. The high
    // pass centre is near 1 - 0.4375.
    const Case cases[] = {
        {"low_pass",
         F::low_pass(1, 8000, 1750, 500, F::WIN_HAMMING, 6.76),
         53,
         {{0, -0.000905254914}, {10, 0}, {24, 0.0601179749}, {25, 0.31128189}, {26, 0.437690228}}},
        {"high_pass",
         F::high_pass(1, 8000, 1750, 500, F::WIN_HAMMING, 6.76),
         53,
         {{0, 0.000903800363}, {25, -0.310781717}, {26, 0.561840355}}},
        {"band_pass",
         F::band_pass(1, 2e7, 3.11e6, 8.39e6, 620e3, F::WIN_HAMMING, 6.76),
         107,
         {{0, -1.89708408e-06}, {51, -0.281967521}, {52, -0.109657682}, {53, 0.528675079}}},
        {"low_pass_2",
         F::low_pass_2(1, 8000, 1750, 500, 66, F::WIN_HAMMING, 6.76),
         49,
         {{0, 0.00105995836}, {24, 0.437056929}}},
        {"high_pass_2",
         F::high_pass_2(1, 8000, 1750, 500, 66, F::WIN_HAMMING, 6.76),
         49,
         {{0, -0.00106212357}, {24, 0.563078225}}},
        {"band_pass_2",
         F::band_pass_2(1, 2e7, 3.11e6, 8.39e6, 620e3, 66, F::WIN_HAMMING, 6.76),
         97,
         {{0, 0.000280927314}, {48, 0.527556598}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.taps.size(), c.ntaps);
        for (const auto& v : c.values)
            EXPECT_NEAR(c.taps[v.first], v.second, 1e-6) << "tap " << v.first;
    }
}

TEST(FirdesDesign, LowPassAndBandRejectTapsSumToGain)
{
    // The sum of the taps is the response at 0 Hz, which lies in the pass band of both filter
    // kinds. Starting accumulate from 0.0 makes it add in double; an integer 0 would truncate
    // after every step.
    for (F::win_type w : kAllWindows) {
        SCOPED_TRACE(w);
        std::vector<float> lp = F::low_pass(2, 8000, 1000, 400, w, 7);
        std::vector<float> br = F::band_reject(0.5, 8000, 1000, 2000, 400, w, 7);
        EXPECT_NEAR(std::accumulate(lp.begin(), lp.end(), 0.0), 2.0, 2e-6);
        EXPECT_NEAR(std::accumulate(br.begin(), br.end(), 0.0), 0.5, 1e-6);
    }
}

TEST(FirdesDesign, ComplexBandPassMatchesShiftedFirwinLowPass)
{
    struct Case {
        std::vector<sx_complex> taps;
        double fa, fb;
        F::win_type window;
        double beta;
    };
    // A complex band is a low pass of half its width moved to its middle: 1000 to 2000 is a cutoff
    // of 500 shifted to 1500, and -500 to 1500 is a cutoff of 1000 shifted to 500. Negative edges
    // are valid, as the taps need not be real.
    const Case cases[] = {
        {F::complex_band_pass(1, 8000, 1000, 2000, 300, F::WIN_HAMMING, 6.76), 1000, 2000,
         F::WIN_HAMMING, 6.76},
        {F::complex_band_pass(2, 8000, -3000, -1000, 400, F::WIN_BLACKMAN, 0), -3000, -1000,
         F::WIN_BLACKMAN, 0},
        {F::complex_band_pass_2(1, 8000, -500, 1500, 300, 60, F::WIN_KAISER, 7), -500, 1500,
         F::WIN_KAISER, 7},
    };
    // Matches cases by position; a new case needs its gain here too.
    const double gains[] = {1, 2, 1};
    std::vector<std::string> args;
    for (const Case& c : cases)
        args.push_back("cbp:" + std::to_string(c.taps.size()) + ":" + num(c.fa) + ":" + num(c.fb) +
                       ":" + scipy_name(c.window) + ":" + num(c.beta) + ":8000");
    auto want = oracle<cd>("firdes_cbp", args);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(args[k]);
        ASSERT_EQ(cases[k].taps.size(), want[k].size());
        for (size_t i = 0; i < want[k].size(); ++i)
            // The phase is stepped in single precision along the taps.
            EXPECT_LE(std::abs(cd(cases[k].taps[i]) - gains[k] * want[k][i]), 2e-5 * gains[k])
                << "tap " << i;
    }

    // Centred on 0 Hz it is the real low pass.
    std::vector<sx_complex> c =
        F::complex_band_pass(1, 8000, -1000, 1000, 100, F::WIN_HAMMING, 6.76);
    // The half width is 1000 and the shift 0, so the taps are compared for exact equality,
    // imaginary parts included.
    std::vector<float> lp = F::low_pass(1, 8000, 1000, 100, F::WIN_HAMMING, 6.76);
    ASSERT_EQ(c.size(), lp.size());
    for (size_t i = 0; i < lp.size(); ++i)
        EXPECT_EQ(c[i], sx_complex(lp[i], 0)) << i;

    // Equal edges satisfy fa <= fb, so the ordering text does not apply. The half width is 0, and
    // the refusal expected is the one a low pass with cutoff 0 gives.
    expect_throw_text<std::out_of_range>(
        [] { F::complex_band_pass(1, 8000, 1000, 1000, 100, F::WIN_HAMMING, 6.76); },
        "sx_firdes check failed: 0 < fa <= sampling_freq / 2");
    expect_throw_text<std::out_of_range>(
        [] { F::complex_band_pass(1, 8000, 1000, 900, 100, F::WIN_HAMMING, 6.76); },
        "sx_firdes check failed: fa <= fb");
}

TEST(FirdesDesign, ArgumentChecksRunFirst)
{
    expect_throw_text<std::out_of_range>([] { F::low_pass(1, 8000, 5000, 500, F::WIN_HAMMING, 0); },
                                         "sx_firdes check failed: 0 < fa <= sampling_freq / 2");
    // A width of 0 must be refused before the tap estimate divides by it.
    expect_throw_text<std::out_of_range>(
        [] { F::high_pass_2(1, 8000, 1000, 0, 60, F::WIN_HAMMING, 0); },
        "sx_dirdes check failed: transition_width > 0");
    expect_throw_text<std::out_of_range>(
        [] { F::band_reject(1, 8000, 2000, 1000, 100, F::WIN_HAMMING, 0); },
        "sx_firdes check failed: fa <= fb");
    expect_throw_text<std::out_of_range>(
        [] { F::band_pass(1, 8000, 1000, 2000, 100, static_cast<F::win_type>(7), 0); },
        "sx_firdes:window: type out of range");
}

TEST(FirdesDesign, NonFiniteDesignsAreRefused)
{
    // A transition wider than the band leaves one tap: no tapered window
    // of one point exists.
    EXPECT_THROW(F::low_pass(1, 8000, 1000, 1e6, F::WIN_HAMMING, 0), std::out_of_range);
    // The rectangular one-tap low pass is just the gain.
    EXPECT_EQ(F::low_pass(3, 8000, 1000, 1e6, F::WIN_RECTANGULAR, 0), std::vector<float>(1, 3.0f));
    // The single tap is the centre one, which is 0 in a Hilbert transformer, so even the
    // rectangular window leaves nothing to scale.
    EXPECT_THROW(F::hilbert(1, F::WIN_RECTANGULAR, 0), std::out_of_range);
    EXPECT_THROW(F::hilbert(1, F::WIN_HAMMING, 0), std::out_of_range);
    // A three-tap Hann window is zero at both ends: nothing is left to scale.
    EXPECT_THROW(F::hilbert(3, F::WIN_HANN, 0), std::out_of_range);
    // Zero samples per symbol here, and a symbol rate of 0 in the next line, leave the pulse
    // without a usable time scale. The negative tap count after them gives bad_alloc, as it does
    // for window().
    EXPECT_THROW(F::gaussian(1, 0, 0.35, 8), std::out_of_range);
    EXPECT_THROW(F::root_raised_cosine(1, 2, 0, 0.35, 11), std::out_of_range);
    EXPECT_THROW(F::gaussian(1, 2, 0.35, -1), std::bad_alloc);
}

// ----------------------------------------------------------------------------
// Hilbert, Gaussian, root raised cosine

TEST(FirdesHilbert, KnownTapsAndQuarterRateGain)
{
    const std::vector<float> h5 = F::hilbert(5, F::WIN_RECTANGULAR, 0);
    const std::vector<float> h7 = F::hilbert(7, F::WIN_RECTANGULAR, 0);
    EXPECT_EQ(h5, (std::vector<float>{0, -0.5f, 0, 0.5f, 0}));
    // The ideal taps at offsets 1 and 3 are 1 and 1/3. At a quarter of the rate their
    // contributions alternate in sign, giving 2 * (1 - 1/3) = 4/3, so scaling to a gain of 1
    // multiplies by 0.75 and yields 0.75 and 0.25.
    const float want7[] = {-0.25f, 0, -0.75f, 0, 0.75f, 0, 0.25f};
    ASSERT_EQ(h7.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(h7[i], want7[i]) << i;

    expect_throw_text<std::out_of_range>([] { F::hilbert(6, F::WIN_RECTANGULAR, 0); },
                                         "Hilbert:  Must have odd number of taps");

    for (F::win_type w : kAllWindows) {
        // The half lengths are 9, 15 and 32, so the outermost tap falls on an odd offset, which is
        // nonzero before windowing, as well as on an even one.
        for (unsigned n : {19u, 31u, 65u}) {
            SCOPED_TRACE(std::to_string(w) + " n=" + std::to_string(n));
            const std::vector<float> h = F::hilbert(n, w, 6.76);
            // Antisymmetric with a zero centre; even offsets from it are zero.
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ(h[i], -h[n - 1 - i]) << i;
            // n is odd, so n / 2 + i reaches at most n - 1 and stays in range.
            for (unsigned i = 0; i <= n / 2; i += 2)
                EXPECT_EQ(h[n / 2 + i], 0.0f) << i;
            // |H| at a quarter of the sampling rate is 1.
            cd H = 0;
            for (unsigned k = 0; k < n; ++k)
                H += double(h[k]) * std::polar(1.0, -M_PI / 2 * k);
            EXPECT_NEAR(std::abs(H), 1.0, 1e-6);
        }
    }
}

TEST(FirdesPulses, GaussianAndRootRaisedCosineMatchClosedForms)
{
    struct G {
        double gain, spb, bt;
        int n;
    };
    struct R {
        double gain, fs, rate, alpha;
        int n;
    };
    // Each row is gain, samples per symbol, bt and tap count.
    const G gs[] = {{1, 2, 0.35, 4}, {2.5, 4, 0.5, 21}, {1, 8, 0.3, 32}};
    // alpha = 1 and the spb / (4 alpha) integers put taps on the removable
    // singularity; alpha = 0 is the sinc.
    const R rs[] = {{1, 2, 1, 0.35, 4},  {1, 4, 1, 1.0, 33}, {1, 8, 1, 0.5, 41},
                    {2, 8, 1, 0.25, 45}, {1, 4, 1, 0.0, 33}, {1, 16, 2, 1.0, 40},
                    {1, 10, 1, 0.5, 61}};

    // The three vectors grow together, Gaussians first and root raised cosines after them, so one
    // index serves both kinds of pulse in the comparison loop.
    std::vector<std::string> args;
    std::vector<std::vector<float>> got;
    std::vector<double> gains;
    for (const G& g : gs) {
        args.push_back("gaussian:" + num(g.gain) + ":" + num(g.spb) + ":" + num(g.bt) + ":" +
                       std::to_string(g.n));
        got.push_back(F::gaussian(g.gain, g.spb, g.bt, g.n));
        gains.push_back(g.gain);
    }
    for (const R& r : rs) {
        args.push_back("rrc:" + num(r.gain) + ":" + num(r.fs) + ":" + num(r.rate) + ":" +
                       num(r.alpha) + ":" + std::to_string(r.n));
        got.push_back(F::root_raised_cosine(r.gain, r.fs, r.rate, r.alpha, r.n));
        gains.push_back(r.gain);
    }
    auto want = oracle<double>("firdes_pulses", args);

    for (size_t k = 0; k < args.size(); ++k) {
        SCOPED_TRACE(args[k]);
        ASSERT_EQ(got[k].size(), want[k].size());
        for (size_t i = 0; i < got[k].size(); ++i)
            EXPECT_NEAR(got[k][i], want[k][i], 2e-6 * gains[k]) << "tap " << i;
        // Both pulse types are scaled so that their taps add up to the gain, not so that the peak
        // equals it.
        EXPECT_NEAR(std::accumulate(got[k].begin(), got[k].end(), 0.0), gains[k], 2e-6 * gains[k]);
        expect_symmetric(got[k]);
    }
    // The root raised cosine raises an even count to odd, 4 to 5, while a Gaussian of 0 taps stays
    // empty and is not refused.
    EXPECT_EQ(F::root_raised_cosine(1, 2, 1, 0.35, 4).size(), 5u);
    EXPECT_TRUE(F::gaussian(1, 2, 0.35, 0).empty());
}
