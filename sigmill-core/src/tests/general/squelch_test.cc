/*
 * Tests three squelches: one gated by averaged power, one by a CTCSS tone, and a simple power
 * squelch without ramps. The first two run in a graph through run(), while the simple one gets
 * direct work() calls. Short scripts with hand-worked outputs pin the opening, closing and fading
 * steps. Longer signals are checked sample by sample against averages or tone magnitudes computed
 * by Python scripts, from which the tests derive the open or muted state themselves.
 */
#include <ctcss_tones.h>
#include <sx_ctcss_squelch_ff.h>
#include <sx_pwr_squelch.h>
#include <sx_simple_squelch_cc.h>

#include "block_in_graph.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;

// The squelch bases consume through their block detail: run them in a graph.
template <typename T> std::vector<T> run(const sx_block_sptr& block, const std::vector<T>& in)
{
    return sxtest::run_in_graph<T>(block, in, 0);
}

// The trailing newline is part of the message and must match as well.
void expect_alpha_error(const std::function<void()>& fn)
{
    try {
        fn();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("Alpha must be in [0, 1]\n", e.what());
    }
}

// Gains of a raised-cosine fade in, r + 1 values with exact 0 and 1 at the ends. For r = 4 they
// are 0, 0.146, 0.5, 0.854 and 1; a fade out reads them backwards.
std::vector<float> ramp_up(int r)
{
    std::vector<float> m{0.0f};
    for (int k = 1; k < r; k++)
        m.push_back(float(0.5 - 0.5 * std::cos(PI * k / r)));
    m.push_back(1.0f);
    return m;
}

} // namespace

// Input scripts of loud (2) and quiet (0.5) samples through a power squelch
// at 0 dB with alpha 1, so each sample's own power decides.
TEST(PowerSquelch, StateMachineScripts)
{
    // Their powers are 4 and 0.25, on either side of the 0 dB threshold, which is 1.
    const float L = 2, Q = 0.5f;
    const std::vector<float> r4 = ramp_up(4);
    // A fade in scales its first loud sample by 0, and a fade out starts at gain 1 on its first
    // quiet sample. A change of level during a fade waits for its end, which is why the seventh
    // sample of the ramp 2 case is 0 again: a new fade in starts there. With the gate on, muted
    // samples are dropped, but a fade in still delivers its first item at gain 0.
    const struct {
        const char* what;
        int ramp;
        bool gate;
        std::vector<float> in;
        std::vector<float> want;
    } cases[] = {
        {"hard switching", 0, false, {Q, Q, L, L, Q}, {0, 0, L, L, 0}},
        {"gate drops silenced items", 0, true, {Q, Q, L, L, Q}, {L, L}},
        {"ramp 4 opens", 4, false, {L, L, L, L, L, L}, {0, L * r4[1], L * r4[2], L * r4[3], L, L}},
        {"ramp 4 closes",
         4,
         false,
         {L, L, L, L, L, L, Q, Q, Q, Q, Q, Q},
         {0, L * r4[1], L * r4[2], L * r4[3], L, L, Q, Q * r4[3], Q * r4[2], Q * r4[1], 0, 0}},
        {"a fade in always completes",
         4,
         false,
         {L, Q, Q, Q, Q, Q, Q, Q, Q, Q},
         {0, Q * r4[1], Q * r4[2], Q * r4[3], Q, Q, Q * r4[3], Q * r4[2], Q * r4[1], 0}},
        {"a fade out always completes",
         2,
         false,
         {L, L, L, Q, L, L, L},
         {0, L * 0.5f, L, Q, L * 0.5f, 0, L * 0}},
        {"gated fades", 2, true, {Q, L, L, L, Q, Q, Q, Q}, {0, L * 0.5f, L, Q, Q * 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new squelch for each script, so each one starts muted. Arguments are threshold in dB,
        // alpha, ramp length and gate.
        auto sq = sx_make_pwr_squelch_ff(0, 1, c.ramp, c.gate);
        auto got = run(sq, c.in);
        // Gated scripts give fewer items than they take in, so the sizes must agree before the
        // loop indexes got.
        ASSERT_EQ(c.want.size(), got.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_FLOAT_EQ(c.want[i], got[i]) << i;
    }
    // Pins the helper itself with the literal values of (1 - cos(pi/4)) / 2 and (1 + cos(pi/4)) /
    // 2, since the expected outputs are built from it.
    EXPECT_EQ(0.14644661f, ramp_up(4)[1]);
    EXPECT_EQ(0.85355339f, ramp_up(4)[3]);

    // The complex form multiplies by (envelope + 0j).
    auto c = sx_make_pwr_squelch_cc(0, 1, 4, false);
    auto out = run(c, std::vector<sx_complex>(3, sx_complex(2, -1)));
    EXPECT_EQ(sx_complex(0, 0), out[0]);
    EXPECT_EQ(sx_complex(2, -1) * sx_complex(r4[1], 0), out[1]);
    EXPECT_EQ("pwr_squelch_cc", c->name());
    EXPECT_EQ("pwr_squelch_ff", sx_make_pwr_squelch_ff(0, 1, 0, false)->name());
}

TEST(PowerSquelch, AveragedPowerDecides)
{
    // 5 dB is a power of about 3.16. The samples have power 4, and of the averages noted here just
    // the third exceeds it, so one item passes the gate.
    auto sq = sx_make_pwr_squelch_ff(5, 0.5, 0, true);
    EXPECT_EQ(std::vector<float>{2}, run(sq, std::vector<float>{2, 2, 2})); // 2, 3, 3.5
    // With alpha 0 the average stays at its initial 0, so even a power of 100 never reaches -40
    // dB.
    auto zero = sx_make_pwr_squelch_cc(-40, 0, 0, true);
    EXPECT_TRUE(run(zero, std::vector<sx_complex>(5, sx_complex(10, 0))).empty());

    // Against scipy's single-pole filter of the sample powers.
    std::mt19937 gen(4);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> in(2000);
    std::vector<double> pw(in.size());
    for (size_t i = 0; i < in.size(); i++) {
        // The deviation switches between 0.4 and 2 every 150 samples, giving mean powers of 0.16
        // and 4 around the threshold of 1.
        in[i] = g(gen) * ((i / 150) % 2 ? 2.0f : 0.4f);
        pw[i] = double(in[i] * in[i]);
    }
    sxtest::write_vector("sq_pwr.f64", pw);
    // The last argument is alpha and must match the one given to the squelch below.
    sxtest::run_oracle("sync_loops.py", "lfilter sq_pwr.f64 sq_avg.f64 0.0625");
    auto avg = sxtest::read_vector<double>("sq_avg.f64");
    const double db = 0.0, thr = std::pow(10.0, db / 10.0);
    auto out = run(sx_make_pwr_squelch_ff(db, 0.0625, 0, false), in);
    ASSERT_EQ(in.size(), out.size());
    int passed = 0;
    for (size_t i = 0; i < in.size(); i++) {
        // Within 1e-9 of the threshold, rounding could decide either way, so such samples are not
        // judged.
        if (std::fabs(avg[i] - thr) < 1e-9)
            continue;
        const bool open = avg[i] >= thr;
        ASSERT_EQ(open ? in[i] : 0.0f, out[i]) << i;
        passed += open;
    }
    // Makes sure the squelch really opened; a signal muted throughout would otherwise satisfy the
    // loop.
    EXPECT_GT(passed, 300);
}

TEST(PowerSquelch, AlphaRangeAndSquelchRange)
{
    expect_alpha_error([] { sx_make_pwr_squelch_ff(0, 1.5, 0, false); });
    expect_alpha_error([] { sx_make_pwr_squelch_cc(0, -0.1, 0, false); });
    // Both ends of the range, 0 and 1, are accepted.
    sx_make_pwr_squelch_ff(0, 0, 0, false);
    sx_make_pwr_squelch_cc(0, 1, 0, false);
    EXPECT_EQ((std::vector<float>{-50, 50, 1}),
              sx_make_pwr_squelch_ff(0, 1, 0, false)->squelch_range());
    EXPECT_EQ((std::vector<float>{-50, 50, 1}),
              sx_make_pwr_squelch_cc(0, 1, 0, false)->squelch_range());
}

TEST(CtcssSquelch, ToneTableAndNeighbours)
{
    EXPECT_EQ(11, sx_ctcss_squelch_ff::find_tone(100.0f));
    EXPECT_EQ(0, sx_ctcss_squelch_ff::find_tone(67.0f));
    EXPECT_EQ(37, sx_ctcss_squelch_ff::find_tone(250.3f));
    // The lookup needs an exact table frequency; 100.1 is not rounded to 100.0.
    EXPECT_EQ(-1, sx_ctcss_squelch_ff::find_tone(100.1f));
    // Neighbours are the adjacent table tones. Where there is none, at either end of the table or
    // for a tone outside it such as 120, the missing side is 2 percent away: 67 * 0.98 = 65.66.
    const struct {
        float f, low, high;
    } cases[] = {{100.0f, 97.4f, 103.5f},
                 {67.0f, float(67.0 * 0.98), 71.9f},
                 {250.3f, 241.8f, float(double(250.3f) * 1.02)},
                 {120.0f, float(120.0 * 0.98), float(120.0 * 1.02)}};
    for (const auto& c : cases) {
        auto n = sigmill::detail::ctcss_neighbours(c.f);
        EXPECT_EQ(c.low, n.first) << c.f;
        EXPECT_EQ(c.high, n.second) << c.f;
    }
    EXPECT_FLOAT_EQ(65.66f, sigmill::detail::ctcss_neighbours(67.0f).first);
    EXPECT_FLOAT_EQ(255.306f, sigmill::detail::ctcss_neighbours(250.3f).second);
    EXPECT_FLOAT_EQ(117.6f, sigmill::detail::ctcss_neighbours(120.0f).first);
    EXPECT_FLOAT_EQ(122.4f, sigmill::detail::ctcss_neighbours(120.0f).second);
    auto sq = sx_make_ctcss_squelch_ff(8000, 100, 0.1f, 0, 0, false);
    EXPECT_EQ("ctcss_squelch_ff", sq->name());
    EXPECT_EQ((std::vector<float>{0, 1, 0.01f}), sq->squelch_range());
}

// Blocks of tones (wanted, neighbour-dominated, weak, none); the decision of
// each block, taken on its last sample, follows the DFT-bin magnitudes.
TEST(CtcssSquelch, DecidesOncePerBlockFromTheBinMagnitudes)
{
    // A block lasts 0.1 s, so DFT bins are about 10 Hz wide. The neighbours lie closer than that,
    // and a pure 100 Hz tone shows up strongly in their bins too.
    const int rate = 8000, len = 800;
    struct Blk {
        double f1, a1, f2, a2;
    };
    const Blk blocks[] = {{100, 1, 0, 0},         {100, 0.2, 0, 0},  {100, 0.5, 97.4, 0.9},
                          {100, 0.6, 103.5, 0.9}, {100, 0.02, 0, 0}, {0, 0, 0, 0},
                          {100, 0.8, 97.4, 0.2},  {300, 1, 0, 0}};
    std::vector<float> in;
    for (const Blk& b : blocks)
        for (int n = 0; n < len; n++) {
            // Time runs on across blocks instead of restarting at 0 in each.
            const double t = double(in.size()) / rate;
            in.push_back(
                float(b.a1 * std::cos(2 * PI * b.f1 * t) + b.a2 * std::cos(2 * PI * b.f2 * t)));
        }
    sxtest::write_vector("ctcss_in.f32", in);
    // The result holds the eight block values for 97.4 Hz first, then those for 100 Hz, then those
    // for 103.5 Hz, hence the nb offsets below.
    sxtest::run_oracle("goertzel.py", "ctcss_in.f32 ctcss_bins.c64 8000 800 97.4 100 103.5");
    auto bins = sxtest::read_vector<sx_complex>("ctcss_bins.c64");
    const size_t nb = sizeof blocks / sizeof blocks[0];
    ASSERT_EQ(3 * nb, bins.size());
    // A cosine of amplitude 1 splits evenly between positive and negative frequency, so its bin is
    // 0.5; amplitude 0.2 gives 0.1.
    EXPECT_NEAR(0.5, std::abs(bins[nb]), 0.01);      // 100 Hz at amplitude 1
    EXPECT_NEAR(0.44, std::abs(bins[0]), 0.01);      // its 97.4 Hz neighbour
    EXPECT_NEAR(0.41, std::abs(bins[2 * nb]), 0.01); // its 103.5 Hz neighbour
    EXPECT_NEAR(0.1, std::abs(bins[nb + 1]), 0.005);

    // The tone of amplitude 0.02 has a bin of about 0.01 and falls below this level.
    const float level = 0.05f;
    auto sq = sx_make_ctcss_squelch_ff(rate, 100.0f, level, 0, 0, false);
    auto out = run(sq, in);
    ASSERT_EQ(in.size(), out.size());
    // The squelch starts muted, so the first 799 samples are zero whatever they hold.
    bool muted = true;
    int opened = 0;
    for (size_t k = 0; k < nb; k++) {
        const float l = std::abs(bins[k]), c = std::abs(bins[nb + k]),
                    h = std::abs(bins[2 * nb + k]);
        for (int n = 0; n < len; n++) {
            const size_t i = k * len + size_t(n);
            // The new decision already applies to this last sample and then holds for the next
            // 799, so most of a block's output follows the block before it. A neighbour must be
            // strictly stronger than the wanted tone to mute it.
            if (n == len - 1)
                muted = c < level || l > c || c < h;
            ASSERT_EQ(muted ? 0.0f : in[i], out[i]) << "block " << k << " sample " << n;
        }
        opened += !muted;
    }
    EXPECT_EQ(3, opened); // the 1.0, 0.2 and 0.8-over-0.2 tones
}

TEST(SimpleSquelch, AveragedPowerAgainstTheThreshold)
{
    auto one = sx_make_simple_squelch_cc(0, 1);
    EXPECT_EQ("simple_squelch_cc", one->name());
    // Powers are 0.25 and 1 against a threshold of 1; the second sample passes because equality
    // opens.
    std::vector<sx_complex> in{{0.5f, 0}, {1, 0}};
    std::vector<sx_complex> out(2);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    one->work(2, ins, outs);
    EXPECT_EQ((std::vector<sx_complex>{{0, 0}, {1, 0}}), out);

    // Averages 0.1, 0.19, 0.271, 0.3439 against 0.31622777.
    auto s = sx_make_simple_squelch_cc(-5, 0.1);
    EXPECT_NEAR(-5.0, s->threshold(), 1e-12);
    std::vector<sx_complex> ones(6, sx_complex(1, 0)), o(6);
    // The same pointer vectors serve the later work() calls, which write over o each time.
    ins[0] = ones.data();
    outs[0] = o.data();
    s->work(6, ins, outs);
    EXPECT_EQ((std::vector<sx_complex>{{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}}), o);
    s->set_threshold(3);
    EXPECT_NEAR(3.0, s->threshold(), 1e-12);
    EXPECT_EQ((std::vector<float>{-50, 50, 1}), s->squelch_range());

    expect_alpha_error([] { sx_make_simple_squelch_cc(0, 1.0000001); });
    expect_alpha_error([&] { s->set_alpha(1.0000001); });
    expect_alpha_error([&] { s->set_alpha(-1); });
    // A freeze of the average: the level stays near 0.47, below 0 dB.
    s->set_threshold(0);
    s->set_alpha(0);
    s->work(6, ins, outs);
    EXPECT_EQ(std::vector<sx_complex>(6, sx_complex(0, 0)), o);
    // -3.5 dB is about 0.447. The frozen average is 1 - 0.9^6, about 0.469, so lowering the
    // threshold alone opens the squelch.
    s->set_threshold(-3.5);
    s->work(6, ins, outs);
    EXPECT_EQ(std::vector<sx_complex>(6, sx_complex(1, 0)), o);
}
