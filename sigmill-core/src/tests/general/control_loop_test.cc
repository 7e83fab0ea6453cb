/*
 * Checks a second-order control loop, with its gains, limits, phase wrapping and setters, and
 * three phase-locked loop blocks built on it. Work on the loop happens inside a loop_scope: values
 * set beforehand are taken in when it opens, and values set meanwhile are kept for the next one.
 * Outside a scope, setters and steps act at once. Expected results come from closed forms written
 * out here, from an independent model that a Python script runs through files, or from numbers
 * worked out by hand. Many comparisons are exact, so the order of float operations matters.
 */
#include <sx_pll_carriertracking_cc.h>
#include <sx_pll_freqdet_cf.h>
#include <sx_pll_refout_cc.h>
#include <sxi_control_loop.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const double TWO_PI = 6.283185307179586;

// The phase reduction as written: whole turns in double, rounded each time.
float iterative_wrap(float phase)
{
    // Subtracts one turn at a time and rounds to float each time, so the rounding errors are part
    // of the expected value. The result lies within two turns, from -2 pi to 2 pi. The loops would
    // not end for an infinity, or for values near 1e9, where floats are 64 apart and one turn is
    // rounded away; callers stay at 1.2e8 or below.
    double p = phase;
    while (p > TWO_PI)
        p = float(p - TWO_PI);
    while (p < -TWO_PI)
        p = float(p + TWO_PI);
    return float(p);
}

// Sets phase and frequency and takes them into the loop, as the next work
// call of a block would.
void load(sxi_control_loop& loop, float phase, float freq)
{
    // The frequency should lie within the loop's limits, since set_frequency replaces a value
    // outside them by the opposite limit.
    loop.set_phase(phase);
    loop.set_frequency(freq);
    sxi_control_loop::loop_scope scope(loop);
}

// Passes when fn throws std::out_of_range with exactly this text. No exception is reported as a
// failure, and an exception of another type leaves the helper and fails the calling test.
void expect_out_of_range(const std::function<void()>& fn, const char* text)
{
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(text, e.what());
    }
}

// Feeds the whole vector in one work call. The block keeps its loop state afterwards, so repeated
// calls on one block continue the stream, which the single-sample tests rely on.
template <typename OUT, typename B> std::vector<OUT> run(B& block, std::vector<sx_complex> in)
{
    std::vector<OUT> out(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(in.size()), block.work(int(in.size()), ins, outs));
    return out;
}

// Gives a unit tone that advances w radians per sample from a phase of 0.3, with Gaussian noise of
// the given deviation added separately to each part. The fixed seed lets two blocks be given
// identical input.
std::vector<sx_complex> noisy_tone(size_t n, double w, double noise, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, noise);
    std::vector<sx_complex> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = sx_complex(float(std::cos(w * i + 0.3) + g(gen)),
                          float(std::sin(w * i + 0.3) + g(gen)));
    return v;
}

} // namespace

TEST(ControlLoop, GainsMatchTheMixedPrecisionTranscription)
{
    sxtest::run_oracle("sync_loops.py", "gains loop_gains.f32");
    std::vector<float> rows = sxtest::read_vector<float>("loop_gains.f32");
    // Makes sure that the script produced more than 1000 rows, since an empty file would let the
    // loop pass without checking anything.
    ASSERT_GT(rows.size(), 4000u);
    // A row holds damping, bandwidth, alpha and beta. The constructor takes just the bandwidth, so
    // the damping is set afterwards, which recomputes both gains.
    for (size_t r = 0; r + 3 < rows.size(); r += 4) {
        sxi_control_loop loop(rows[r + 1], 1, -1);
        loop.set_damping_factor(rows[r]);
        SCOPED_TRACE(testing::Message() << "zeta " << rows[r] << " omega " << rows[r + 1]);
        ASSERT_EQ(rows[r + 2], loop.get_alpha());
        ASSERT_EQ(rows[r + 3], loop.get_beta());
    }

    // With bandwidth 0.1 and damping 0.7071 the denominator is 1 + 2 * 0.7071 * 0.1 + 0.01 =
    // 1.1514. Alpha is then 4 * 0.7071 * 0.1 / 1.1514 = 0.2456 and beta is 4 * 0.01 / 1.1514 =
    // 0.0347.
    sxi_control_loop a(0.1f, 1, -1);
    EXPECT_EQ(0.70710677f, a.get_damping_factor());
    EXPECT_EQ(0.2456466f, a.get_alpha());
    EXPECT_FLOAT_EQ(0.03473968f, a.get_beta()); // printed to 7 digits
    sxi_control_loop b(0.01f, 1, -1);
    EXPECT_EQ(0.027887097f, b.get_alpha());
    EXPECT_EQ(0.00039438313f, b.get_beta());
    // Bandwidth 0 is allowed and makes both gains 0, so the loop no longer reacts to errors.
    sxi_control_loop z(0, 1, -1);
    EXPECT_EQ(0.0f, z.get_alpha());
    EXPECT_EQ(0.0f, z.get_beta());
}

TEST(ControlLoop, ValidatingSettersRefuseAndChangeNothing)
{
    expect_out_of_range([] { sxi_control_loop bad(-0.1f, 1, -1); },
                        "sxi_control_loop: invalid bandwidth. Must be >= 0.");
    sxi_control_loop loop(0.1f, 1, -1);
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { loop.set_loop_bandwidth(-1e-6f); },
         "sxi_control_loop: invalid bandwidth. Must be >= 0."},
        {[&] { loop.set_damping_factor(1.0000001f); },
         "sxi_control_loop: invalid damping factor. Must be in [0,1]."},
        {[&] { loop.set_damping_factor(-0.0000001f); },
         "sxi_control_loop: invalid damping factor. Must be in [0,1]."},
        {[&] { loop.set_alpha(1.5f); }, "sxi_control_loop: invalid alpha. Must be in [0,1]."},
        {[&] { loop.set_alpha(-0.1f); }, "sxi_control_loop: invalid alpha. Must be in [0,1]."},
        {[&] { loop.set_beta(1.0000001f); }, "sxi_control_loop: invalid beta. Must be in [0,1]."},
        {[&] { loop.set_beta(-1); }, "sxi_control_loop: invalid beta. Must be in [0,1]."},
    };
    // All refusals are made on one loop and the four settings are read after each, so a setter
    // that stored its value before the range check would be caught.
    for (const Case& c : cases) {
        expect_out_of_range(c.call, c.text);
        EXPECT_EQ(0.1f, loop.get_loop_bandwidth());
        EXPECT_EQ(0.70710677f, loop.get_damping_factor());
        EXPECT_EQ(0.2456466f, loop.get_alpha());
        EXPECT_FLOAT_EQ(0.03473968f, loop.get_beta()); // printed to 7 digits
    }

    // Both ends of the range, 1 and 0, are accepted.
    loop.set_damping_factor(1.0f);
    loop.set_damping_factor(0.0f);
    EXPECT_EQ(0.0f, loop.get_alpha()); // 4 * zeta * omega with zeta 0
    // Going back to the earlier damping recomputes both gains, which gives the starting point for
    // the direct changes below.
    loop.set_damping_factor(0.70710677f);
    // Setting alpha directly leaves beta and the bandwidth alone, so the gains no longer follow
    // from the bandwidth. Setting the bandwidth again, even to its present value, replaces both
    // gains.
    loop.set_alpha(0.5f);
    EXPECT_EQ(0.5f, loop.get_alpha());
    EXPECT_FLOAT_EQ(0.03473968f, loop.get_beta()); // printed to 7 digits
    EXPECT_EQ(0.1f, loop.get_loop_bandwidth());
    loop.set_beta(0.25f);
    EXPECT_EQ(0.5f, loop.get_alpha());
    EXPECT_EQ(0.25f, loop.get_beta());
    loop.set_loop_bandwidth(0.1f);
    EXPECT_EQ(0.2456466f, loop.get_alpha());
    EXPECT_FLOAT_EQ(0.03473968f, loop.get_beta()); // printed to 7 digits
}

TEST(ControlLoop, SetFrequencyLandsOnTheOppositeLimitWhileTheLimitClamps)
{
    sxi_control_loop loop(0.1f, 1, -1);
    const struct {
        float set, want;
    } cases[] = {{2, -1}, {-2, 1}, {0.5f, 0.5f}, {1, 1}, {-1, -1}};
    for (const auto& c : cases) {
        loop.set_frequency(c.set);
        EXPECT_EQ(c.want, loop.get_frequency()) << c.set;
    }

    loop.set_frequency(0);
    // With alpha 0 and beta 1 a step adds the error directly to the frequency. An error of 2 takes
    // it from 0 to 2, clamped to 1, and the later -5 takes it to -4, clamped to -1.
    loop.set_alpha(0);
    loop.set_beta(1);
    {
        sxi_control_loop::loop_scope scope(loop);
        loop.advance_loop(2); // frequency 2
        loop.frequency_limit();
    }
    EXPECT_EQ(1.0f, loop.get_frequency());
    {
        sxi_control_loop::loop_scope scope(loop);
        loop.advance_loop(-5);
        loop.frequency_limit();
    }
    EXPECT_EQ(-1.0f, loop.get_frequency());

    // Limits given the wrong way round: the maximum is tested first.
    sxi_control_loop odd(0, -1, 1);
    odd.set_alpha(0);
    odd.set_beta(1);
    {
        sxi_control_loop::loop_scope scope(odd);
        odd.advance_loop(0.5f);
        odd.frequency_limit();
    }
    EXPECT_EQ(-1.0f, odd.get_frequency());
}

TEST(ControlLoop, SetPhaseWrapsIntoTwoTurns)
{
    sxi_control_loop loop(0.1f, 1, -1);
    const struct {
        float set, want;
    } cases[] = {{7.0f, 0.7168147f},
                 {-7.0f, -0.7168147f},
                 {20.0f, iterative_wrap(20.0f)},
                 {6.2831855f, iterative_wrap(6.2831855f)},
                 {-6.2831855f, iterative_wrap(-6.2831855f)},
                 {3.0f, 3.0f},
                 {-6.28f, -6.28f},
                 {1e6f, iterative_wrap(1e6f)},
                 {-1.2e8f, iterative_wrap(-1.2e8f)}};
    for (const auto& c : cases) {
        loop.set_phase(c.set);
        EXPECT_EQ(c.want, loop.get_phase()) << c.set;
    }
    // Tests the reference function itself, because the table above relies on it: 20 minus three
    // turns is about 1.15.
    EXPECT_NEAR(20.0 - 3 * TWO_PI, iterative_wrap(20.0f), 1e-6); // three turns
    loop.set_phase(6.2831855f);
    EXPECT_NEAR(1.7484555e-7, loop.get_phase(), 1e-13);

    // Values that a whole turn cannot change are reduced by their remainder;
    // infinities become NaN.
    for (float big : {1e9f, -1e9f, 3e38f, -3e38f}) {
        loop.set_phase(big);
        const float got = loop.get_phase();
        EXPECT_LE(std::fabs(got), TWO_PI) << big;
        // Both sides pass through std::remainder because the phase may be anywhere within two
        // turns, so two correct answers can be a whole turn apart. The remainder brings them to
        // the same half-turn range.
        EXPECT_NEAR(std::remainder(std::fmod(double(big), TWO_PI), TWO_PI),
                    std::remainder(double(got), TWO_PI), 1e-6)
            << big;
    }
    for (float inf :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(sxi_control_loop::wrap_phase(inf))) << inf;
}

// NaN fails every range check, and the values that would leave the loop
// NaN for good (an infinite bandwidth, frequency or phase) are refused as
// well; the loop then reports and steps exactly as a twin that was never
// asked, whether the value came with a call running or not.
TEST(ControlLoop, NonFiniteValuesAreRefusedAndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    expect_out_of_range([&] { sxi_control_loop bad(nan, 1, -1); },
                        "sxi_control_loop: invalid bandwidth. Must be >= 0.");
    expect_out_of_range([&] { sxi_control_loop bad(inf, 1, -1); },
                        "sxi_control_loop: invalid bandwidth. Must be >= 0.");
    expect_out_of_range([&] { sxi_control_loop bad(0.1f, nan, -1); },
                        "sxi_control_loop: invalid frequency limits. Must not be NaN.");
    expect_out_of_range([&] { sxi_control_loop bad(0.1f, 1, nan); },
                        "sxi_control_loop: invalid frequency limits. Must not be NaN.");
    // A negative bandwidth is reported before a NaN limit.
    expect_out_of_range([&] { sxi_control_loop bad(-1, nan, nan); },
                        "sxi_control_loop: invalid bandwidth. Must be >= 0.");
    // Infinite limits are no limits.
    sxi_control_loop open_ended(0.1f, inf, -inf);
    // This would be far beyond any finite limit used elsewhere in the test; with infinite ones it
    // is kept unchanged.
    open_ended.set_frequency(3e38f);
    EXPECT_EQ(3e38f, open_ended.get_frequency());

    // Pointers to members let one table drive all six setters with the same loops and checks.
    typedef void (sxi_control_loop::*setter)(float);
    const struct {
        const char* name;
        setter set;
        const char* text;
    } setters[] = {
        {"set_loop_bandwidth", &sxi_control_loop::set_loop_bandwidth,
         "sxi_control_loop: invalid bandwidth. Must be >= 0."},
        {"set_damping_factor", &sxi_control_loop::set_damping_factor,
         "sxi_control_loop: invalid damping factor. Must be in [0,1]."},
        {"set_alpha", &sxi_control_loop::set_alpha,
         "sxi_control_loop: invalid alpha. Must be in [0,1]."},
        {"set_beta", &sxi_control_loop::set_beta,
         "sxi_control_loop: invalid beta. Must be in [0,1]."},
        {"set_frequency", &sxi_control_loop::set_frequency,
         "sxi_control_loop: invalid frequency. Must be finite."},
        {"set_phase", &sxi_control_loop::set_phase,
         "sxi_control_loop: invalid phase. Must be finite."},
    };
    auto getters = [](const sxi_control_loop& l) {
        return std::vector<float>{l.get_loop_bandwidth(), l.get_damping_factor(), l.get_alpha(),
                                  l.get_beta(),           l.get_frequency(),      l.get_phase()};
    };
    // Getters show only part of the state, so four further steps are run as well; a difference
    // that the getters missed would then appear in phase or frequency.
    auto steps = [](sxi_control_loop& l) {
        sxi_control_loop::loop_scope scope(l);
        for (float e : {0.5f, -0.25f, 1.0f, 3.0f}) {
            l.advance_loop(e);
            l.phase_wrap();
            l.frequency_limit();
        }
    };
    for (const auto& s : setters)
        for (float v : {nan, inf, -inf})
            for (bool in_call : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << s.name << "(" << v << ")" << (in_call ? " during a call" : ""));
                sxi_control_loop asked(0.1f, 0.5f, -0.5f), twin(0.1f, 0.5f, -0.5f);
                load(asked, 0.3f, 0.01f);
                load(twin, 0.3f, 0.01f);
                {
                    // The optional opens a scope just for the cases during a call. It closes at
                    // the end of this block, before the getters are compared, so a refused value
                    // that was still stored for later would be taken over and noticed.
                    std::optional<sxi_control_loop::loop_scope> scope;
                    if (in_call)
                        scope.emplace(asked);
                    expect_out_of_range([&] { (asked.*s.set)(v); }, s.text);
                }
                // Comparing whole vectors also catches a NaN left in the loop, because NaN is
                // unequal to itself.
                EXPECT_EQ(getters(asked), getters(twin));
                steps(asked);
                steps(twin);
                EXPECT_EQ(getters(asked), getters(twin));
            }
}

TEST(ControlLoop, AdvanceLoopFollowsItsClosedForm)
{
    const struct {
        // The third case leaves both ranges: the frequency reaches about 5.26 against a limit of
        // 1, and the phase about 13.5. advance_loop therefore neither clamps nor wraps, and
        // callers have to do both afterwards.
        float bw, p, f, e;
    } cases[] = {{0.1f, 0.5f, 0.01f, 0.3f}, {0.05f, -2.0f, -0.2f, -1.1f}, {1.5f, 6.0f, 0.4f, 2.9f}};
    for (const auto& c : cases) {
        sxi_control_loop loop(c.bw, 1, -1);
        load(loop, c.p, c.f);
        {
            sxi_control_loop::loop_scope scope(loop);
            loop.advance_loop(c.e);
        }
        const float a = loop.get_alpha(), b = loop.get_beta();
        const float f1 = c.f + b * c.e;
        EXPECT_EQ(f1, loop.get_frequency());
        // The phase moves by the new frequency, not the old one, and the sum is grouped as in the
        // loop so that both round alike.
        EXPECT_EQ((f1 + c.p) + a * c.e, loop.get_phase());
    }

    sxi_control_loop still(0, 1, -1);
    load(still, 0.25f, 0.125f);
    {
        sxi_control_loop::loop_scope scope(still);
        // Both gains are 0 at this bandwidth, so even an error of 1e30 has no effect. The phase
        // moves three times by 0.125, from 0.25 to 0.625.
        for (float e : {3.0f, -100.0f, 1e30f})
            still.advance_loop(e);
    }
    EXPECT_EQ(0.125f, still.get_frequency());
    EXPECT_EQ(0.25f + 3 * 0.125f, still.get_phase());

    // A non-finite error counts as 0: the loop moves by its frequency alone.
    for (float e : {NAN, INFINITY, -INFINITY}) {
        sxi_control_loop loop(0.1f, 1, -1);
        load(loop, 0.5f, 0.01f);
        {
            sxi_control_loop::loop_scope scope(loop);
            loop.advance_loop(e);
        }
        EXPECT_EQ(0.01f, loop.get_frequency()) << e;
        EXPECT_EQ(0.01f + 0.5f, loop.get_phase()) << e;
    }
}

TEST(Pll, OneNaNSampleLeavesLaterOutputsFinite)
{
    // Before, a NaN error left phase and frequency NaN for good.
    auto in = noisy_tone(400, 0.05, 0.1, 3);
    // The outputs at these two samples may be non-finite themselves, so checking starts at 102;
    // from there on, no trace may be left in the loop.
    in[100] = sx_complex(NAN, 0);
    in[101] = sx_complex(INFINITY, -INFINITY);
    auto ct = sx_make_pll_carriertracking_cc(0.1f, 1, -1);
    auto ro = sx_make_pll_refout_cc(0.1f, 1, -1);
    auto fd = sx_make_pll_freqdet_cf(0.1f, 1, -1);
    const auto c = run<sx_complex>(*ct, in), r = run<sx_complex>(*ro, in);
    const auto f = run<float>(*fd, in);
    for (size_t i = 102; i < in.size(); i++) {
        EXPECT_TRUE(std::isfinite(c[i].real()) && std::isfinite(c[i].imag())) << i;
        EXPECT_TRUE(std::isfinite(r[i].real()) && std::isfinite(r[i].imag())) << i;
        EXPECT_TRUE(std::isfinite(f[i])) << i;
    }
}

// A value set while a call runs is not overwritten when that call ends, and
// the next call starts from it.
TEST(ControlLoop, ValueSetDuringACallIsTakenUpByTheNext)
{
    sxi_control_loop loop(0.1f, 1, -1);
    {
        sxi_control_loop::loop_scope scope(loop);
        loop.advance_loop(0.5f);
        // These values are set between two steps of the same scope. The second step must not
        // disturb them: the getters already report phase 1 and the new gains while the scope is
        // open.
        loop.set_phase(1.0f);
        loop.set_frequency(0.25f);
        loop.set_loop_bandwidth(0.01f);
        loop.advance_loop(0.5f);
        EXPECT_EQ(1.0f, loop.get_phase());
        EXPECT_EQ(0.027887097f, loop.get_alpha());
    }
    EXPECT_EQ(1.0f, loop.get_phase());
    EXPECT_EQ(0.25f, loop.get_frequency());
    {
        sxi_control_loop::loop_scope scope(loop);
        // With error 0 the phase moves by the frequency alone, so 1 + 0.25 = 1.25 shows that the
        // step started from both of the values set earlier.
        loop.advance_loop(0.0f);
    }
    EXPECT_EQ(0.25f, loop.get_frequency());
    EXPECT_EQ(1.25f, loop.get_phase());
    {
        sxi_control_loop::loop_scope scope(loop);
        // An error of 1 adds exactly beta to the frequency. The sum contains the beta for
        // bandwidth 0.01, so the new gains are in use too.
        loop.advance_loop(1.0f);
    }
    EXPECT_EQ(0.25f + 0.00039438313f, loop.get_frequency());
}

TEST(Pll, NamesAndFirstOutputs)
{
    auto ct = sx_make_pll_carriertracking_cc(0.1f, 1, -1);
    auto ro = sx_make_pll_refout_cc(0.1f, 1, -1);
    auto fd = sx_make_pll_freqdet_cf(0.1f, 1, -1);
    EXPECT_EQ("pll_carriertracking_cc", ct->name());
    EXPECT_EQ("pll_refout_cc", ro->name());
    EXPECT_EQ("pll_freqdet_cf", fd->name());
    EXPECT_EQ(4, fd->output_signature()->sizeof_stream_item(0));
    EXPECT_EQ(1u, ct->history());

    std::vector<sx_complex> in{{0.3f, -2.0f}, {1, 1}};
    // The output is formed before the loop's first step, while phase and frequency are 0. The
    // input therefore passes unturned, the reference is 1 and the detected frequency 0.
    EXPECT_EQ(in[0], run<sx_complex>(*ct, in)[0]);
    EXPECT_EQ(sx_complex(1, 0), run<sx_complex>(*ro, in)[0]);
    EXPECT_EQ(0.0f, run<float>(*fd, in)[0]);

    expect_out_of_range([] { sx_make_pll_refout_cc(-0.1f, 1, -1); },
                        "sxi_control_loop: invalid bandwidth. Must be >= 0.");

    // mod_2pi folds by one turn at most: 4 becomes -2.283, but 10 becomes 3.717, which is still
    // more than half a turn. Values within half a turn, such as 3, are left alone.
    EXPECT_EQ(float(4.0 - TWO_PI), ct->mod_2pi(4.0f));
    EXPECT_EQ(-2.2831853f, ro->mod_2pi(4.0f));
    EXPECT_EQ(3.7168147f, fd->mod_2pi(10.0f));
    EXPECT_EQ(float(-4.0 + TWO_PI), fd->mod_2pi(-4.0f));
    EXPECT_EQ(3.0f, ct->mod_2pi(3.0f));
    // Zero input has angle 0: the error is the folded -phase.
    EXPECT_EQ(ct->mod_2pi(-5.0f), ct->phase_detector(sx_complex(0, 0), 5.0f));
}

TEST(Pll, ZeroBandwidthLeavesTheLoopAtRest)
{
    // With zero gains the phase and frequency stay at 0, so even a noisy tone leaves the input
    // unturned, the reference at 1 and the detected frequency at 0.
    auto in = noisy_tone(50, 0.3, 0.1, 3);
    auto ct = sx_make_pll_carriertracking_cc(0, 1, -1);
    auto ro = sx_make_pll_refout_cc(0, 1, -1);
    auto fd = sx_make_pll_freqdet_cf(0, 1, -1);
    EXPECT_EQ(in, run<sx_complex>(*ct, in));
    EXPECT_EQ(std::vector<sx_complex>(50, sx_complex(1, 0)), run<sx_complex>(*ro, in));
    EXPECT_EQ(std::vector<float>(50, 0.0f), run<float>(*fd, in));
}

TEST(Pll, SquelchFollowsTheLockSignal)
{
    auto ct = sx_make_pll_carriertracking_cc(0.1f, 1, -1);
    EXPECT_TRUE(ct->squelch_enable(true));
    EXPECT_EQ(0.5f, ct->set_lock_threshold(0.5f));
    // The input is already in phase, so the loop does not move. The lock signal climbs through
    // 0.246 and 0.431 to 0.571, and the third sample is the first to exceed the threshold of 0.5.
    auto out = run<sx_complex>(*ct, std::vector<sx_complex>(3, sx_complex(1, 0)));
    EXPECT_EQ((std::vector<sx_complex>{{0, 0}, {0, 0}, {1, 0}}), out);
    EXPECT_EQ(0.0f, ct->get_phase());
    EXPECT_TRUE(ct->lock_detector());
    // The lock signal now is 0.57073593: equal to the threshold is not locked.
    ct->set_lock_threshold(0.57073593f);
    EXPECT_FALSE(ct->lock_detector());
    ct->set_lock_threshold(0.5707359f);
    EXPECT_TRUE(ct->lock_detector());

    // Step by step, the lock signals 0.2456466, 0.43095094, 0.57073593.
    auto st = sx_make_pll_carriertracking_cc(0.1f, 1, -1);
    for (float want : {0.2456466f, 0.43095094f, 0.57073593f}) {
        // One sample per call lets the lock signal be checked after each step. A threshold equal
        // to it must report unlocked, and the next float below it must report locked, which fixes
        // the signal to the exact float.
        run<sx_complex>(*st, std::vector<sx_complex>(1, sx_complex(1, 0)));
        st->set_lock_threshold(want);
        EXPECT_FALSE(st->lock_detector());
        st->set_lock_threshold(std::nextafter(want, 0.0f));
        EXPECT_TRUE(st->lock_detector());
    }

    // Threshold 0: only a lock signal of exactly 0 silences.
    auto z = sx_make_pll_carriertracking_cc(0.1f, 1, -1);
    z->squelch_enable(true);
    EXPECT_EQ(std::vector<sx_complex>(4, sx_complex(0, 0)),
              run<sx_complex>(*z, std::vector<sx_complex>(4, sx_complex(0, 0))));
    // The lock signal is still exactly 0 after the four zero samples. One small sample raises it
    // above 0, and that same sample is already let through.
    EXPECT_EQ(sx_complex(1e-3f, 0), run<sx_complex>(*z, {sx_complex(1e-3f, 0)})[0]);
    EXPECT_FALSE(z->squelch_enable(false));
}

TEST(Pll, BlocksMatchAFloat32ModelOnNoisyTones)
{
    // In the third case the tone of 1.2 lies above the upper limit of 0.3, so the comparison also
    // covers a loop that cannot reach its tone.
    const struct {
        double w, noise;
        float bw, fmax, fmin;
    } cases[] = {
        {0.05, 0.2, 0.05f, 0.5f, -0.5f}, {-0.4, 0.05, 0.2f, 1, -1}, {1.2, 0.3, 0.1f, 0.3f, -2}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(k);
        auto in = noisy_tone(2000, c.w, c.noise, 10 + k);
        // The case number goes into the file names so that the three cases do not overwrite each
        // other's files.
        const std::string src = "pll_in" + std::to_string(k) + ".c64";
        sxtest::write_vector(src, in);
        // to_string writes six decimals, which is enough for these settings. A case with finer
        // values would give the model rounded parameters and the block the unrounded ones.
        const std::string prm = std::to_string(c.bw) + " " + std::to_string(c.fmax) + " " +
                                std::to_string(c.fmin) + " 0 0";
        const std::string out = "pll_out" + std::to_string(k);
        // One run of the model writes all three results, told apart by the suffixes used in the
        // loop below.
        sxtest::run_oracle("sync_loops.py", "pll " + src + " " + out + " " + prm);
        for (const char* kind : {"carrier", "refout", "freqdet"}) {
            SCOPED_TRACE(kind);
            const std::string dst = out + "." + kind;
            // The frequency detector is handled apart because its output is real, while the other
            // two give complex values.
            if (std::string(kind) == "freqdet") {
                auto want = sxtest::read_vector<float>(dst);
                auto fd = sx_make_pll_freqdet_cf(c.bw, c.fmax, c.fmin);
                auto got = run<float>(*fd, in);
                ASSERT_EQ(want.size(), got.size());
                for (size_t i = 0; i < got.size(); i++)
                    ASSERT_NEAR(want[i], got[i], 1e-4) << i;
            } else {
                auto want = sxtest::read_vector<sx_complex>(dst);
                std::vector<sx_complex> got;
                if (std::string(kind) == "carrier") {
                    auto ct = sx_make_pll_carriertracking_cc(c.bw, c.fmax, c.fmin);
                    got = run<sx_complex>(*ct, in);
                } else {
                    auto ro = sx_make_pll_refout_cc(c.bw, c.fmax, c.fmin);
                    got = run<sx_complex>(*ro, in);
                }
                ASSERT_EQ(want.size(), got.size());
                for (size_t i = 0; i < got.size(); i++)
                    ASSERT_LE(std::abs(want[i] - got[i]), 1e-4) << i;
            }
        }
        k++;
    }
}

TEST(Pll, FrequencyDetectorReachesAToneAndKeepsItsLimit)
{
    std::vector<sx_complex> in(300);
    // Taking whole turns off in double before the conversion keeps the float angle precise towards
    // the end, where 0.1 * i reaches 29.9.
    for (size_t i = 0; i < in.size(); i++)
        in[i] = std::polar(1.0f, float(std::fmod(0.1 * i, TWO_PI)));
    auto fd = sx_make_pll_freqdet_cf(0.1f, 1, -1);
    auto out = run<float>(*fd, in);
    // An output shows the frequency from before its own sample. Sample 0 has no error, and sample
    // 1 has an error of 0.1, which times beta 0.0347 gives the 0.0035 first seen in output 2.
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    EXPECT_NEAR(0.0035, out[2], 1e-4);
    EXPECT_NEAR(0.0094, out[3], 1e-4);
    EXPECT_NEAR(0.0171, out[4], 1e-4);
    for (size_t i = 100; i < out.size(); i++)
        ASSERT_NEAR(0.1, out[i], 1e-3) << i;

    // The upper limit of 0.05 is half the tone's frequency, so the loop pushes against it. The
    // output must reach it, stay there at the end, and not pass it even once.
    auto capped = sx_make_pll_freqdet_cf(0.1f, 0.05f, -1);
    auto c = run<float>(*capped, in);
    float top = 0;
    for (float v : c) {
        ASSERT_LE(v, 0.05f);
        top = std::max(top, v);
    }
    EXPECT_EQ(0.05f, top);
    EXPECT_EQ(0.05f, c.back());
}

// The lock signal is a single-pole average of the in-phase part of the
// turned input, which is the real part of the output.
TEST(Pll, LockSignalIsTheAverageOfTheInPhasePart)
{
    auto in = noisy_tone(400, 0.07, 0.3, 5);
    auto ct = sx_make_pll_carriertracking_cc(0.08f, 1, -1);
    std::vector<double> p;
    // Samples go in one at a time and the block keeps its state between calls, so p collects the
    // in-phase part over the whole stream.
    for (size_t i = 0; i < in.size(); i++)
        p.push_back(run<sx_complex>(*ct, {in[i]})[0].real());
    sxtest::write_vector("pll_lock_p.f64", p);
    std::ostringstream alpha;
    // Nine significant digits are enough to recover a float exactly, so the script filters with
    // the same alpha as the block.
    alpha << std::setprecision(9) << ct->get_alpha();
    sxtest::run_oracle("sync_loops.py", "lfilter pll_lock_p.f64 pll_lock_y.f64 " + alpha.str());

    // Replay, probing the lock signal after every sample with thresholds
    // just below and just above the filtered value.
    auto want = sxtest::read_vector<double>("pll_lock_y.f64");
    ASSERT_EQ(in.size(), want.size());
    auto again = sx_make_pll_carriertracking_cc(0.08f, 1, -1);
    for (size_t i = 0; i < in.size(); i++) {
        run<sx_complex>(*again, {in[i]});
        // The filtered value can be negative and the detector goes by its size, so the thresholds
        // are built around the magnitude. The relative margin suits normal values, and the fixed
        // 1e-7 keeps the two thresholds apart when the signal is close to 0.
        const double m = std::fabs(want[i]);
        again->set_lock_threshold(float(m * (1 - 1e-4) - 1e-7));
        ASSERT_TRUE(again->lock_detector()) << i;
        again->set_lock_threshold(float(m * (1 + 1e-4) + 1e-7));
        ASSERT_FALSE(again->lock_detector()) << i;
    }
}

// ---------------------------------------------------------------------------
// The loop as a plain object: outside a block's work every setter takes
// effect at once and every getter reports the current state, whether the
// loop stands alone or inside a class that never opens a scope.

namespace {

// The loop's arithmetic written out from its closed forms.
struct loop_model {
    // The limits have no initial value and must be filled in before use, and gains() must be
    // called after the bandwidth is set. Phase and frequency start at 0, like those of a new loop.
    float phase = 0, freq = 0, max_freq, min_freq, damping = 0.70710677f, bw = 0, alpha = 0,
          beta = 0;

    void gains()
    {
        // The mix of double and float is deliberate: the square is taken in float, the sum in
        // double, and the result is rounded to float. Simplifying it could change the last bit and
        // break the exact comparisons.
        const float den = float(1.0 + 2.0 * double(damping) * double(bw) + double(bw * bw));
        alpha = (bw * (4.0f * damping)) / den;
        beta = (bw * (4.0f * bw)) / den;
    }
};

// A class built on the loop that runs it from its own operations and never
// opens a loop_scope.
class stepping_loop : public sxi_control_loop {
  public:
    using sxi_control_loop::sxi_control_loop;
    // The clamp comes last, so the phase has already moved by the unclamped frequency; the model
    // takes the same order.
    void step(float error)
    {
        advance_loop(error);
        phase_wrap();
        frequency_limit();
    }
};

// The last entry, step, exists for stepping_loop alone; the others are calls that a plain loop
// offers as well.
enum class op { bandwidth, damping, alpha, beta, frequency, phase, advance, wrap, limit, step };

struct loop_step {
    op what;
    // The argument of the operation; wrap and limit do not use it.
    float x;
};

// Applies each step to the loop and to the model and compares every getter
// after each one.
template <typename LOOP> void follow_table(LOOP& loop, loop_model m)
{
    // Rows build on each other. The first advance gives frequency and phase 0.5, and the next one
    // moves the phase from 1 to 1.5. With alpha 0.25, advancing by 2 gives frequency 2.5 and phase
    // 4.5; after the limit, another one gives frequency 3 and phase 8, which wraps to 1.717.
    const loop_step table[] = {
        {op::beta, 1},          {op::alpha, 0},     {op::advance, 0.5f}, {op::phase, 1},
        {op::advance, 0},       {op::alpha, 0.25f}, {op::advance, 2},    {op::limit, 0},
        {op::advance, 2},       {op::wrap, 0},      {op::frequency, 2},  {op::frequency, 0.125f},
        {op::bandwidth, 0.01f}, {op::advance, 1},   {op::damping, 1},    {op::advance, -3},
        {op::phase, -20},       {op::step, 40},     {op::step, -0.5f},   {op::frequency, -2},
        {op::step, 0.75f},
    };
    int row = 0;
    for (const loop_step& s : table) {
        SCOPED_TRACE(testing::Message() << "row " << row++);
        switch (s.what) {
        case op::bandwidth:
            loop.set_loop_bandwidth(s.x);
            m.bw = s.x;
            // Replaces the alpha and beta that earlier rows set by hand, as the loop does.
            m.gains();
            break;
        case op::damping:
            loop.set_damping_factor(s.x);
            m.damping = s.x;
            m.gains();
            break;
        case op::alpha:
            loop.set_alpha(s.x);
            m.alpha = s.x;
            break;
        case op::beta:
            loop.set_beta(s.x);
            m.beta = s.x;
            break;
        case op::frequency:
            loop.set_frequency(s.x);
            // The model sends a value outside the limits to the opposite one, so 2 becomes -1 and
            // -2 becomes 1. The clamp at the end of the switch goes to the nearer limit instead.
            m.freq = s.x > m.max_freq ? m.min_freq : s.x < m.min_freq ? m.max_freq : s.x;
            break;
        case op::phase:
            loop.set_phase(s.x);
            m.phase = iterative_wrap(s.x);
            break;
        case op::advance:
            loop.advance_loop(s.x);
            // The frequency is updated first because the phase then moves by the new value.
            m.freq = m.freq + m.beta * s.x;
            m.phase = (m.freq + m.phase) + m.alpha * s.x;
            break;
        case op::wrap:
            loop.phase_wrap();
            m.phase = iterative_wrap(m.phase);
            break;
        case op::limit:
        case op::step:
            if (s.what == op::step) {
                // For a plain loop, which has no step(), the continue leaves the switch and goes
                // on to the next row before the model is changed, so loop and model stay equal.
                // The test must be constexpr, or the call to step() would not compile for that
                // type.
                if constexpr (!std::is_same<LOOP, stepping_loop>::value)
                    continue;
                else
                    loop.step(s.x);
                m.freq = m.freq + m.beta * s.x;
                m.phase = iterative_wrap((m.freq + m.phase) + m.alpha * s.x);
            } else {
                loop.frequency_limit();
            }
            // Shared by limit and step; the maximum is tested first, as in frequency_limit.
            m.freq = m.freq > m.max_freq ? m.max_freq : m.freq < m.min_freq ? m.min_freq : m.freq;
            break;
        }
        // Exact comparison after each row means that a difference is reported where it arises,
        // with the row number from the trace.
        EXPECT_EQ(m.phase, loop.get_phase());
        EXPECT_EQ(m.freq, loop.get_frequency());
        EXPECT_EQ(m.alpha, loop.get_alpha());
        EXPECT_EQ(m.beta, loop.get_beta());
        EXPECT_EQ(m.bw, loop.get_loop_bandwidth());
        EXPECT_EQ(m.damping, loop.get_damping_factor());
    }
}

} // namespace

TEST(ControlLoop, PlainLoopShowsEverySettingAndStepAtOnce)
{
    loop_model m;
    m.max_freq = 1;
    m.min_freq = -1;
    m.bw = 0.1f;
    m.gains();
    sxi_control_loop plain(0.1f, 1, -1);
    // The model is passed by value, so the second run starts from the same fresh state as the
    // first.
    follow_table(plain, m);
    stepping_loop derived(0.1f, 1, -1);
    follow_table(derived, m);

    // The worked case: beta 1, alpha 0, one step of 0.5, then a new phase.
    sxi_control_loop l(0.1f, 1, -1);
    l.set_beta(1);
    l.set_alpha(0);
    l.advance_loop(0.5f);
    EXPECT_EQ(0.5f, l.get_frequency());
    EXPECT_EQ(0.5f, l.get_phase());
    l.set_phase(1);
    // With error 0 the phase moves from the new value by the kept frequency: 1 + 0.5 = 1.5. Had
    // the set phase been held back until a scope opened, the result would be 1.
    l.advance_loop(0);
    EXPECT_EQ(1.5f, l.get_phase());
}
