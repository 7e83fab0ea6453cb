#include "child_process.h"

#include <noaa_hrpt_pll_cf.h>
#include <sx_fast_atan2f.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<float> run_pll(noaa_hrpt_pll_cf_sptr pll, const std::vector<sx_complex>& in,
                           int max_noutput = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("pll");
    auto sink = sx_make_vector_sink_f(1);
    tb->connect(sx_make_vector_source_c(in, false, 1), 0, pll, 0);
    tb->connect(pll, 0, sink, 0);
    tb->run(max_noutput);
    return sink->data();
}

std::vector<sx_complex> random_samples(int n)
{
    std::mt19937 gen(3);
    std::normal_distribution<float> d(0, 1);
    std::vector<sx_complex> v(n);
    for (auto& x : v)
        x = sx_complex(d(gen), d(gen));
    return v;
}

} // namespace

// Without gains, or with the frequency held at 0 and no phase gain, the
// loop never moves: the output is the imaginary part of each sample.
TEST(HrptPll, StillLoopPassesTheImaginaryPart)
{
    std::vector<sx_complex> in = random_samples(1000);
    struct Case {
        float alpha, beta, max_offset;
    } cases[] = {{0, 0, 0.1f}, {0, 0.3f, 0}};
    for (const Case& c : cases) {
        std::vector<float> out =
            run_pll(noaa_make_hrpt_pll_cf(c.alpha, c.beta, c.max_offset), in, 7);
        ASSERT_EQ(in.size(), out.size());
        for (size_t i = 0; i < in.size(); i++)
            ASSERT_EQ(in[i].imag(), out[i]) << i;
    }
}

TEST(HrptPll, PhaseGainOneLocksOnTheFirstSample)
{
    sx_complex x = std::polar(2.0f, 1.0f);
    std::vector<sx_complex> in(50, x);
    std::vector<float> out = run_pll(noaa_make_hrpt_pll_cf(1, 0, 0.1f), in);
    EXPECT_EQ(x.imag(), out[0]);
    float a = sx_fast_atan2f(x.imag(), x.real());
    // Rotated back by the loop's phase, the sample leaves only the error of
    // the table arctangent in quadrature.
    for (size_t i = 1; i < out.size(); i++)
        EXPECT_NEAR(2.0f * std::sin(1.0f - a), out[i], 1e-6) << i;
    EXPECT_LT(std::fabs(out[1]), 1e-4);
}

TEST(HrptPll, PhaseWrapStepsInDoublePrecision)
{
    const double pi = 3.141592653589793;
    struct Case {
        float in;
        int turns; // whole turns to remove (negative: to add)
    } cases[] = {{0.0f, 0},  {3.1f, 0},    {3.2f, 1},      {-3.2f, -1},
                 {10.0f, 2}, {-10.0f, -2}, {float(pi), 1}, {7.0f, 1}}; // float(pi) lies above pi
    for (const Case& c : cases) {
        float want = c.in;
        for (int t = 0; t < std::abs(c.turns); t++)
            want = static_cast<float>(c.turns > 0 ? want - 2 * pi : want + 2 * pi);
        EXPECT_EQ(want, phase_wrap(c.in)) << c.in;
        EXPECT_LE(std::fabs(phase_wrap(c.in)), pi);
    }
    // An error just over pi turns the short way.
    EXPECT_LT(phase_wrap(static_cast<float>(pi + 0.01)), -3.1f);
}

TEST(HrptPll, TracksACarrierOffsetWithinTheLimit)
{
    const float offset = 0.01f;
    std::vector<sx_complex> in(20000);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = std::polar(1.0f, static_cast<float>(std::fmod(0.7 + offset * i, 2 * M_PI)));
    std::vector<float> out = run_pll(noaa_make_hrpt_pll_cf(0.1f, 0.0025f, 0.05f), in);
    for (size_t i = 15000; i < out.size(); i++)
        ASSERT_LT(std::fabs(out[i]), 0.01f) << i;
    // Beyond the limit the loop cannot follow.
    std::vector<float> slow = run_pll(noaa_make_hrpt_pll_cf(0.1f, 0.0025f, 0.002f), in);
    float worst = 0;
    for (size_t i = 15000; i < slow.size(); i++)
        worst = std::max(worst, std::fabs(slow[i]));
    EXPECT_GT(worst, 0.05f);
}

// The setters called from another thread while the graph runs.
TEST(HrptPll, SettersWhileRunning)
{
    sx_top_block_sptr tb = sx_make_top_block("pll_live");
    std::vector<sx_complex> in = random_samples(4096);
    auto pll = noaa_make_hrpt_pll_cf(0.1f, 0.01f, 0.1f);
    auto head = sx_make_head(sizeof(sx_complex), 400000);
    tb->connect(sx_make_vector_source_c(in, true, 1), 0, head, 0);
    tb->connect(head, 0, pll, 0);
    tb->connect(pll, 0, sx_make_null_sink(sizeof(float)), 0);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int k = 0; !done.load(); k++) {
            pll->set_alpha(0.05f + 0.001f * (k % 10));
            pll->set_beta(0.001f * (k % 7));
            pll->set_max_offset(0.05f + 0.01f * (k % 3));
            std::this_thread::yield();
        }
    });
    tb->run(64);
    done = true;
    setter.join();
}

namespace {

// Runs the case named by SX_HRPT_PROBE and prints "ok" when it ends: "wrap"
// prints the wrap of far-out values; "a b m" runs the loop with those
// parameters given to the factory, "set a b m" gives them to the setters of
// a loop made with ordinary ones. Registered only in the child processes.
class hrpt_probe : public ::testing::Test {
    void TestBody() override
    {
        std::string c = std::getenv("SX_HRPT_PROBE");
        if (c == "wrap") {
            const float inf = std::numeric_limits<float>::infinity();
            for (float x : {1e30f, -1e30f, 3e38f, 1.5e8f, inf, -inf})
                std::printf("wrap %a %a\n", x, phase_wrap(x));
        } else {
            const bool set = c.rfind("set ", 0) == 0;
            float a, b, m;
            if (std::sscanf(c.c_str() + (set ? 4 : 0), "%g %g %g", &a, &b, &m) != 3)
                return;
            auto pll =
                set ? noaa_make_hrpt_pll_cf(0.1f, 0.01f, 0.1f) : noaa_make_hrpt_pll_cf(a, b, m);
            if (set) {
                pll->set_alpha(a);
                pll->set_beta(b);
                pll->set_max_offset(m);
            }
            if (run_pll(pll, random_samples(20000), 1000).size() != 20000)
                return;
        }
        std::printf("\nok\n");
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_HRPT_PROBE"))
        return false;
    ::testing::RegisterTest("HrptProbe", "RunsACase", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new hrpt_probe; });
    return true;
}();

sxtest::child_result run_probe(const std::string& probe, const char* scheduler = "TPB")
{
    sxtest::child_options options;
    options.timeout_seconds = 60;
    return sxtest::run_child({sxtest::self_path(), "--gtest_filter=HrptProbe.RunsACase"},
                             {{"SX_HRPT_PROBE", probe}, {"SX_SCHEDULER", scheduler}}, {}, options);
}

} // namespace

// Values so far out that a step of 2 pi cannot change them are reduced
// modulo 2 pi at once: the wrap ends, within [-pi, pi] and a whole number of
// turns from the value; an infinity gives NaN.
TEST(HrptPll, PhaseWrapEndsForAnyValue)
{
    const double pi = 3.141592653589793;
    const auto r = run_probe("wrap");
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.out.find("\nok\n"), std::string::npos) << r.out;
    int lines = 0;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
        double x, y;
        if (std::sscanf(line.c_str(), "wrap %la %la", &x, &y) != 2)
            continue;
        lines++;
        SCOPED_TRACE(line);
        if (std::isinf(x)) {
            EXPECT_TRUE(std::isnan(y));
            continue;
        }
        EXPECT_LE(std::fabs(y), pi);
        // fmod is exact, so only the float rounding of the result remains.
        EXPECT_NEAR(std::remainder(std::fmod(x, 2 * pi) - y, 2 * pi), 0.0, 1e-6);
    }
    EXPECT_EQ(lines, 6) << r.out;
}

// Gains and limits that no loop uses (non-finite, or so large that the
// phase leaves the range where a turn can still be taken off it), given to
// the factory or the setters: the block runs to the end of its input, under
// both schedulers.
TEST(HrptPll, NoGainOrLimitHangsTheLoop)
{
    const char* const cases[] = {
        "inf 0 0.1",    "-inf 0 0.1",    "nan 0 0.1",        "1e30 0 0.1",   "0.1 inf 0.1",
        "0.1 -inf 0.1", "0.1 nan 0.1",   "0.1 1e30 1e30",    "0.1 0.01 inf", "0.1 0.01 -inf",
        "0.1 0.01 nan", "set inf 0 0.1", "set 0.1 1e30 1e30"};
    for (const char* c : cases) {
        for (const char* scheduler : {"TPB", "STS"}) {
            SCOPED_TRACE(std::string(c) + " " + scheduler);
            const auto r = run_probe(c, scheduler);
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find("\nok\n"), std::string::npos) << r.out;
        }
    }
}
