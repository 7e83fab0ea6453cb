/*
 * Tests a rotator and the six type variants of a frequency-translating decimating FIR filter
 * against a double-precision model. angle and increment_angle repeat the float roundings,
 * closed_form turns stream and taps into expected outputs, and the tests compare block output with
 * that. Tests that call work or general_work put the history ahead of the stream themselves, while
 * the graph tests feed the bare stream. The rotator's phase is state that outlives calls and
 * setting changes, so the expected value of output k depends on all the outputs before it.
 */
#include "filter_blocks.h"

#include <sx_freq_xlating_fir_filter.h>
#include <sx_head.h>
#include <sx_rotator.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using fbtest::work;

namespace {

typedef std::complex<double> cd;
const double two_pi = 6.283185307179586;

// The block's angle per item, rounded to float as the block rounds it.
double angle(double center_freq, double sampling_freq)
{
    // The rounding matters because an error in the angle is multiplied by the output index. A
    // centre of 60 at a rate of 1000 gives about 0.377 rad per item.
    return double(float((two_pi * center_freq) / sampling_freq));
}

// The angle of the rotator's increment: that of e^{j D w} rounded to float.
double increment_angle(int d, double w)
{
    // The product is taken in float and std::arg folds the result into one turn. For D = 4 and w =
    // -0.9556 the step is -3.822 and the returned angle 2.461; the two differ by a full turn,
    // which vanishes in e^{j k a} because k is whole.
    const float step = float(d) * float(w);
    return std::arg(cd(std::cos(step), std::sin(step)));
}

// The closed form: output k = phi_k sum_i c_i x[k D + i], c_i = h_i e^{j i w},
// phi_k = e^{j k a}, a the increment's angle (D w to float precision), x with
// n - 1 zeros ahead of the stream.
template <class X, class Z>
std::vector<cd> closed_form(const std::vector<X>& stream, const std::vector<Z>& h, int d, double w)
{
    const double a = increment_angle(d, w);
    const size_t n = h.size();
    // The taps must not be empty: n is unsigned, so n - 1 would wrap to a huge size.
    std::vector<cd> x(n - 1, 0.0);
    for (const X& v : stream)
        x.push_back(fbtest::wide(v));
    std::vector<cd> y;
    // An output exists while its whole window fits. With 200 items, 9 taps and D = 4 the padded
    // length is 208, so k runs from 0 to 49 and gives 50 outputs.
    for (size_t k = 0; k * d + n <= x.size(); k++) {
        cd s = 0;
        for (size_t i = 0; i < n; i++)
            s += fbtest::wide(h[i]) * std::polar(1.0, double(i) * w) * x[k * d + i];
        y.push_back(s * std::polar(1.0, double(k) * a));
    }
    return y;
}

// Rotator with its counter and phase set by hand.
struct rotator_probe : sx_rotator {
    // Starts the counter next to a multiple of 512 or to the 32-bit wrap without billions of
    // rotations.
    void set_counter(uint32_t c) { d_counter = c; }
    // Stores the phase as given, so a test can start from a magnitude other than one.
    void set_raw_phase(sx_complex p) { d_phase = p; }
};

} // namespace

// Runs about 99.7 turns. Rounding the angle to float costs at most about 2.3e-10 rad a step, or
// 2.3e-5 after 100000 steps, which the 1e-4 tolerance leaves room for.
TEST(Rotator, FollowsADoublePrecisionPhaseOverManySteps)
{
    sx_rotator r;
    const float a = float(two_pi / 1003);
    r.set_phase_incr(sx_complex(std::cos(a), std::sin(a)));
    double phase = 0;
    for (int k = 0; k < 100000; k++) {
        const sx_complex z = r.rotate(sx_complex(1, 0));
        // The first item must leave unturned: rotate applies the current phase and then advances
        // it.
        if (k == 0) {
            ASSERT_EQ(sx_complex(1, 0), z); // exactly 1 + 0j first
        }
        ASSERT_NEAR(std::cos(phase), z.real(), 1e-4) << k;
        ASSERT_NEAR(std::sin(phase), z.imag(), 1e-4) << k;
        phase += two_pi / 1003;
        // One subtraction is enough since a step is far smaller than a turn. Keeping the reference
        // small keeps its precision over the long run.
        if (phase >= two_pi)
            phase -= two_pi;
    }
}

// The phase magnitude is corrected on the rotation that brings the counter to a multiple of 512,
// and left alone between those points. The correction thus depends on the item count and not on
// how calls divide the stream.
TEST(Rotator, IncrementIsNormalisedAndPhaseRenormalisedOnThe512Grid)
{
    rotator_probe r;
    r.set_phase_incr(sx_complex(0, 3));
    EXPECT_EQ(sx_complex(0, 1), r.phase_incr());
    // From 1000 the next multiple is 1024, 24 rotations on. The last case starts at 0xFFFFFFFD, so
    // three rotations wrap the counter to 0, which lies on the grid too.
    struct Case {
        uint32_t counter; // before the rotations
        int rotations_to_grid;
    } cases[] = {{0, 512}, {512, 512}, {1000, 24}, {0xFFFFFFFFu - 2, 3}};
    for (const Case& c : cases) {
        r.set_counter(c.counter);
        // Magnitude 2 makes the correction visible: it must hold until the grid point and then
        // drop to 1.
        r.set_raw_phase(sx_complex(2, 0));
        // Stops one rotation short of the grid, 23 rotations for the counter 1000; the rotation
        // after the loop is the one that corrects.
        for (int i = 1; i < c.rotations_to_grid; i++) {
            r.rotate(sx_complex(1, 0));
            ASSERT_NEAR(2.0, std::abs(r.phase()), 1e-5) << c.counter << " + " << i;
        }
        r.rotate(sx_complex(1, 0));
        EXPECT_NEAR(1.0, std::abs(r.phase()), 1e-6) << c.counter;
    }
}

// For the input e^{-j w m} the window of output k contributes e^{-j w k D}, which the rotator's
// e^{j w k D} cancels. What stays is the tap sum 1.2 turned by w (n - 1), the same for each D.
TEST(FreqXlatingFirFilter, ToneAtMinusCentreComesOutConstant)
{
    const double fs = 1000, fc = 60;
    const double w = angle(fc, fs);
    const std::vector<float> h{0.1f, 0.3f, 0.4f, 0.3f, 0.1f};
    const size_t n = h.size();
    for (int d : {1, 2, 3, 5}) {
        std::vector<sx_complex> minus, plus;
        const int nout = 40;
        for (int m = 0; m < int(n) - 1; m++) {
            minus.push_back(0);
            plus.push_back(0);
        }
        for (int m = 0; m < nout * d; m++) {
            minus.push_back(sx_complex(std::polar(1.0, -w * m)));
            plus.push_back(sx_complex(std::polar(1.0, w * m)));
        }
        cd want = 0;
        for (float v : h)
            want += double(v);
        want *= std::polar(1.0, w * double(n - 1));
        auto f = sx_make_freq_xlating_fir_filter_ccf(d, h, fc, fs);
        const auto out = work<sx_complex>(*f, minus, nout, nout);
        // Skips outputs whose window still touches the four leading zeros: k = 0 to 3 for D = 1, k
        // = 0 and 1 for D = 3, and k = 0 alone for D = 5.
        for (int k = 0; k < nout; k++)
            if (size_t(k * d) >= n - 1) {
                ASSERT_LT(std::abs(cd(out[k]) - want), 2e-5) << "D " << d << " output " << k;
            }
        auto g = sx_make_freq_xlating_fir_filter_ccf(d, h, fc, fs);
        const auto turning = work<sx_complex>(*g, plus, nout, nout);
        // The mirrored tone must go on turning, by 2 D w per output. This catches a shift in the
        // wrong direction, which the constant output above would not show by itself.
        EXPECT_GT(std::abs(cd(turning[nout - 1]) - cd(turning[nout - 2])), 0.01);
    }
}

// The three letters of a variant give the types of input, output and taps, so scf takes shorts and
// float taps and returns complex items. Neither tap set is symmetric, so applying the taps in
// reverse order would show.
TEST(FreqXlatingFirFilter, MatchesTheClosedFormForEveryMember)
{
    const double fs = 48000, fc = -7300;
    const double w = angle(fc, fs);
    std::vector<float> hf;
    std::vector<sx_complex> hc;
    for (int i = 0; i < 9; i++) {
        hf.push_back(float(0.05 * (i + 1)) - 0.2f);
        hc.push_back(sx_complex(float(0.05 * (i + 1)), float(-0.03 * i)));
    }
    std::vector<float> xf;
    std::vector<short> xs;
    std::vector<sx_complex> xc;
    for (int m = 0; m < 200; m++) {
        xf.push_back(float(std::sin(0.37 * m) + 0.2 * std::cos(1.9 * m)));
        // Shorts run from -100 to 100, about a hundred times the other inputs, hence the scale
        // 1000 and a tolerance of 1e-2 where the others get 1e-4.
        xs.push_back(short((m * 37) % 201 - 100));
        xc.push_back(sx_complex(float(std::cos(0.11 * m)), float(std::sin(0.5 * m * m))));
    }
    for (int d : {1, 4}) {
        auto check = [&](const std::vector<cd>& want, const std::vector<sx_complex>& got,
                         double scale, const char* what) {
            // A fatal assertion leaves just this lambda, so the checks of the other variants still
            // run after a failure.
            ASSERT_EQ(want.size(), got.size()) << what;
            for (size_t k = 0; k < want.size(); k++)
                ASSERT_LT(std::abs(cd(got[k]) - want[k]), 1e-5 * scale) << what << " " << k;
        };
        auto run = [&](auto block, const auto& x) {
            // Puts history() - 1 zeros first, 8 for 9 taps, the same padding closed_form uses.
            std::vector<std::decay_t<decltype(x[0])>> in(block->history() - 1);
            in.insert(in.end(), x.begin(), x.end());
            // Agrees with closed_form because 200 is a multiple of both decimations. With 201
            // items and D = 4 the closed form would have 51 outputs and this division would give
            // 50.
            const int nout = int(x.size()) / d;
            return work<sx_complex>(*block, in, nout, nout);
        };
        check(closed_form(xc, hc, d, w),
              run(sx_make_freq_xlating_fir_filter_ccc(d, hc, fc, fs), xc), 10, "ccc");
        check(closed_form(xs, hc, d, w),
              run(sx_make_freq_xlating_fir_filter_scc(d, hc, fc, fs), xs), 1000, "scc");
        check(closed_form(xf, hc, d, w),
              run(sx_make_freq_xlating_fir_filter_fcc(d, hc, fc, fs), xf), 10, "fcc");
        check(closed_form(xf, hf, d, w),
              run(sx_make_freq_xlating_fir_filter_fcf(d, hf, fc, fs), xf), 10, "fcf");
        check(closed_form(xc, hf, d, w),
              run(sx_make_freq_xlating_fir_filter_ccf(d, hf, fc, fs), xc), 10, "ccf");
        check(closed_form(xs, hf, d, w),
              run(sx_make_freq_xlating_fir_filter_scf(d, hf, fc, fs), xs), 1000, "scf");
    }
}

// Powers of two as input show which tap met which item. Output 0 is 1793; with the taps reversed
// it would be 502. A zero centre leaves the phasors at exactly 1 and the sums fit a float, so
// exact equality is right.
TEST(FreqXlatingFirFilter, CentreZeroIsADecimatingFilterWithTheFirstTapOnTheOldestItem)
{
    auto f = sx_make_freq_xlating_fir_filter_fcf(4, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 1);
    EXPECT_EQ("freq_xlating_fir_filter_fcf", f->name());
    EXPECT_EQ(8u, f->history());
    std::vector<float> in(15);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = float(1 << i);
    const auto out = work<sx_complex>(*f, in, 2, 2);
    // Output k from window positions 4k ... 4k + 7, tap 0 on position 4k.
    for (int k = 0; k < 2; k++) {
        float s = 0;
        for (int i = 0; i < 8; i++)
            s += float(i + 1) * in[4 * k + i];
        EXPECT_EQ(sx_complex(s, 0), out[k]);
    }
}

// New settings are taken up at the start of the next general_work, which then returns 0 and
// consumes nothing. The caller can so supply the longer history before any output is computed with
// it.
TEST(FreqXlatingFirFilter, ChangesTakeOneCallAndThePhaseRunsOn)
{
    const double fs = 100, fc = 10;
    auto f = sx_make_freq_xlating_fir_filter_ccc(1, {{1, 0}}, fc, fs);
    fbtest::consumption count(f);
    std::vector<sx_complex> in(20, sx_complex(1, 0)), out(5);
    std::vector<int> avail{20};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    ASSERT_EQ(5, f->general_work(5, avail, ins, outs));
    EXPECT_EQ(sx_complex(1, 0), out[0]);
    const double w = angle(fc, fs);
    // The phase before the next output is e^{j 5 w}.
    f->set_center_freq(25);
    // Three taps raise the history from 1 to 3. The last two are zero, so the expected output
    // depends on the first tap and the phase alone.
    f->set_taps({{2, 0}, {0, 0}, {0, 0}});
    // A marker value that the filter would not produce here, to show that the call returning 0
    // wrote no output.
    std::vector<sx_complex> untouched(5, sx_complex(-9, -9));
    out = untouched;
    EXPECT_EQ(0, f->general_work(5, avail, ins, outs));
    EXPECT_EQ(untouched, out);
    EXPECT_EQ(5u, count.consumed());
    EXPECT_EQ(3u, f->history());
    ASSERT_EQ(5, f->general_work(5, avail, ins, outs));
    // c_0 = 2 on the oldest item; the rotator goes on from e^{j 5 w} at the new rate.
    const double w2 = angle(25, fs);
    // Five steps of 0.628 rad put the phase at about pi, so the outputs start near -2 and go on by
    // a quarter turn each: about -2j next.
    for (int k = 0; k < 5; k++) {
        const cd want =
            2.0 * std::polar(1.0, 5 * increment_angle(1, w) + k * increment_angle(1, w2));
        EXPECT_LT(std::abs(cd(out[k]) - want), 1e-5) << k;
    }
}

TEST(FreqXlatingFirFilter, BadArgumentsAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int decimation;
        std::vector<float> taps;
        double fs;
    } cases[] = {{0, {1}, 1}, {-2, {1}, 1}, {1, {}, 1}, {1, {1}, 0}, {1, {1}, inf}, {1, {1}, nan}};
    for (const Case& c : cases) {
        try {
            sx_make_freq_xlating_fir_filter_ccf(c.decimation, c.taps, 1, c.fs);
            ADD_FAILURE() << c.decimation << " " << c.taps.size() << " " << c.fs;
        } catch (const std::invalid_argument& e) {
            // The message must name the variant, so that a caller with many blocks can tell which
            // one refused.
            EXPECT_NE(std::string::npos, std::string(e.what()).find("freq_xlating_fir_filter_ccf"));
        }
    }
    auto f = sx_make_freq_xlating_fir_filter_ccf(1, {1}, 1, 10);
    EXPECT_THROW(f->set_taps({}), std::invalid_argument);
    // The refused empty set must leave the old single tap in force: three items still give three
    // outputs.
    EXPECT_EQ(3u, work<sx_complex>(*f, std::vector<sx_complex>(3, 1), 3, 3).size());
}

namespace {
// Gives the graph tests a suite of their own. GoogleTest runs TEST_P bodies just for suites that
// are instantiated, which the macro at the end of the file is there for.
class FreqXlatingGraph : public fbtest::scheduler_graph {};
} // namespace

// The closed form is matched within a tolerance, but the runs under different caps must agree bit
// for bit, so dividing the stream into other call sizes must not change rounding or phase.
TEST_P(FreqXlatingGraph, OutputsAgreeUnderEveryCapWithTheClosedForm)
{
    const double fs = 8000, fc = 1234;
    std::vector<sx_complex> x;
    for (int m = 0; m < 1600; m++)
        x.push_back(sx_complex(float(std::cos(0.01 * m * m)), float(std::sin(0.3 * m))));
    std::vector<float> h;
    for (int i = 0; i < 21; i++)
        h.push_back(float(std::exp(-0.05 * (i - 10) * (i - 10))));
    for (int d : {1, 4}) {
        const auto want = closed_form(x, h, d, angle(fc, fs));
        std::vector<sx_complex> first;
        for (int cap : fbtest::graph_caps) {
            const auto out = fbtest::run_graph<sx_complex>(
                sx_make_freq_xlating_fir_filter_ccf(d, h, fc, fs), x, cap);
            ASSERT_EQ(want.size(), out.size()) << d << " " << cap;
            for (size_t k = 0; k < want.size(); k++)
                ASSERT_LT(std::abs(cd(out[k]) - want[k]), 1e-4) << d << " " << cap << " " << k;
            if (first.empty())
                first = out;
            EXPECT_EQ(first, out) << d << " " << cap;
        }
    }
}

// With one tap, c_0 equals h_0 whatever the centre, so a new centre turns the output and leaves
// its magnitude alone. The tap alternates between 1 and 2 and the tap count stays 1, so the
// history never changes.
TEST_P(FreqXlatingGraph, TapsAndCentreReplacedFromAnotherThreadWhileRunning)
{
    std::vector<sx_complex> data(1000);
    // Values run from 1 to 13 and are never zero, since a zero item would pass the magnitude check
    // under any tap.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = sx_complex(float(i % 13) + 1.0f, 0);
    const int total = 100000;
    auto f = sx_make_freq_xlating_fir_filter_ccf(1, {1}, 0, 1000);
    const auto out = fbtest::run_live<sx_complex>(f, data, total, [&](int i) {
        if (i % 2)
            f->set_taps({float(1 + (i / 2) % 2)});
        else
            f->set_center_freq(double(i % 300));
    });
    ASSERT_EQ(size_t(total), out.size());
    // Each output is x or 2x turned by a unit phasor.
    for (size_t i = 0; i < out.size(); i++) {
        // Output i must belong to item i of the repeated data, so an item lost or doubled during a
        // change shifts the pattern and fails.
        const double x = data[i % data.size()].real(), m = std::abs(cd(out[i]));
        ASSERT_TRUE(std::abs(m - x) < 1e-4 * x || std::abs(m - 2 * x) < 1e-4 * x)
            << i << ": " << m << " for " << x;
    }
}

FBTEST_EACH_SCHEDULER(FreqXlatingGraph);
