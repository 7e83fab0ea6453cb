#include <sx_agc.h>
#include <sx_feedforward_agc_cc.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

template <typename T, typename B> std::vector<T> run(B& block, const std::vector<T>& in)
{
    std::vector<T> out(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(in.size()), block.work(int(in.size()), ins, outs));
    return out;
}

// A level that wanders over two decades, with bursts and silences.
std::vector<sx_complex> varying_c(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<sx_complex> v(n);
    for (size_t i = 0; i < n; i++) {
        const float level = (i / 300) % 4 == 3 ? 0.0f : float(0.05 + 5.0 * ((i / 97) % 7) / 6.0);
        v[i] = sx_complex(level * g(gen), level * g(gen));
    }
    return v;
}

std::vector<float> varying_f(size_t n, unsigned seed)
{
    std::vector<float> v;
    for (const sx_complex& c : varying_c(n, seed))
        v.push_back(c.real());
    return v;
}

// Bit patterns, so that NaNs compare too.
template <typename T> std::vector<unsigned char> bits(const std::vector<T>& v)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v.data());
    return std::vector<unsigned char>(b, b + v.size() * sizeof(T));
}

std::string args(std::initializer_list<float> v)
{
    std::ostringstream s;
    s << std::setprecision(9);
    for (float x : v)
        s << " " << x;
    return s.str();
}

} // namespace

TEST(Agc, NamesAreTheFullClassNames)
{
    EXPECT_EQ("sx_agc_cc", sx_make_agc_cc(0.1f, 1, 1, 0)->name());
    EXPECT_EQ("sx_agc_ff", sx_make_agc_ff(0.1f, 1, 1, 0)->name());
    EXPECT_EQ("sx_agc2_cc", sx_make_agc2_cc(0.1f, 0.1f, 1, 1, 0)->name());
    EXPECT_EQ("sx_agc2_ff", sx_make_agc2_ff(0.1f, 0.1f, 1, 1, 0)->name());
    EXPECT_EQ("sx_feedforward_agc_cc", sx_make_feedforward_agc_cc(4, 1)->name());
    EXPECT_EQ(4, sx_make_agc_ff(0.1f, 1, 1, 0)->input_signature()->sizeof_stream_item(0));
    EXPECT_EQ(8, sx_make_agc2_cc(0.1f, 0.1f, 1, 1, 0)->output_signature()->sizeof_stream_item(0));
}

TEST(Agc, FeedbackBlocksMatchFloat32Transcriptions)
{
    const auto c = varying_c(3000, 1);
    const auto f = varying_f(3000, 2);
    sxtest::write_vector("agc_in.c64", c);
    sxtest::write_vector("agc_in.f32", f);
    const struct {
        const char* kind;
        std::initializer_list<float> p;
    } cases[] = {
        {"agc_cc", {1e-3f, 1, 1, 0}},         {"agc_cc", {0.05f, 0.7f, 2, 4}},
        {"agc_ff", {1e-2f, 1, 1, 0}},         {"agc_ff", {0.2f, 0.5f, 0.1f, 3}},
        {"agc2_cc", {0.1f, 1e-3f, 1, 1, 0}},  {"agc2_cc", {0.6f, 0.05f, 2, 0.5f, 2}},
        {"agc2_ff", {0.05f, 1e-3f, 1, 1, 0}}, {"agc2_ff", {0.8f, 0.2f, 0.3f, 2, 10}},
    };
    int k = 0;
    for (const auto& t : cases) {
        const std::string kind = t.kind;
        SCOPED_TRACE(kind + args(t.p));
        const bool cc = kind.back() == 'c';
        const std::string out = "agc_out" + std::to_string(k++);
        sxtest::run_oracle("sync_loops.py", "agc " + kind + (cc ? " agc_in.c64 " : " agc_in.f32 ") +
                                                out + args(t.p));
        const std::vector<float> p(t.p);
        if (cc) {
            std::vector<sx_complex> got;
            if (kind == "agc_cc")
                got = run(*sx_make_agc_cc(p[0], p[1], p[2], p[3]), c);
            else
                got = run(*sx_make_agc2_cc(p[0], p[1], p[2], p[3], p[4]), c);
            EXPECT_EQ(bits(sxtest::read_vector<sx_complex>(out)), bits(got));
        } else {
            std::vector<float> got;
            if (kind == "agc_ff")
                got = run(*sx_make_agc_ff(p[0], p[1], p[2], p[3]), f);
            else
                got = run(*sx_make_agc2_ff(p[0], p[1], p[2], p[3], p[4]), f);
            EXPECT_EQ(bits(sxtest::read_vector<float>(out)), bits(got));
        }
    }
}

TEST(Agc, FloatGainOnAConstantFollowsItsClosedForm)
{
    // g_n = g* + (g0 - g*)(1 - rate |x|)^n with g* = reference / |x|.
    auto agc = sx_make_agc_ff(0.1f, 1, 1, 0);
    auto out = run(*agc, std::vector<float>(40, 2.0f));
    EXPECT_EQ(2.0f, out[0]);
    EXPECT_FLOAT_EQ(1.8f, out[1]);
    EXPECT_FLOAT_EQ(1.64f, out[2]);
    for (size_t n = 0; n < out.size(); n++)
        EXPECT_NEAR(0.5 + 0.5 * std::pow(0.8, double(n)), out[n] / 2.0, 1e-5) << n;

    auto capped = sx_make_agc_ff(0.1f, 1, 1, 1.5f);
    auto c = run(*capped, std::vector<float>(200, 0.1f));
    double g = 1;
    for (size_t n = 0; n < c.size(); n++) {
        EXPECT_NEAR(g, c[n] / 0.1, 1e-5) << n;
        g = std::min(1.5, g + 0.1 * (1 - 0.1 * g));
    }
    EXPECT_EQ(0.15f, c.back()); // held at max_gain exactly

    // A step below zero stops at zero, and the gain climbs from there.
    auto neg = sx_make_agc_ff(1, 1, 1, 0);
    auto n = run(*neg, std::vector<float>{5, 1, 1});
    EXPECT_EQ(0.0f, n[1]); // gain 1 + (1 - 5) * 1 = -3, held at 0
    EXPECT_EQ(1.0f, n[2]); // gain 0 + (1 - 0) * 1
}

TEST(Agc, ComplexZeroInputGrowsTheGainUpToMaxGain)
{
    auto agc = sx_make_agc_cc(0.25f, 2, 1, 3);
    auto out = run(*agc, std::vector<sx_complex>(10, sx_complex(0, 0)));
    EXPECT_EQ(std::vector<sx_complex>(10, sx_complex(0, 0)), out);
    // The gain is seen on the next non-zero sample: 1 + 10 * 0.5, capped at 3.
    EXPECT_EQ(sx_complex(3, 0), run(*agc, std::vector<sx_complex>{{1, 0}})[0]);
    auto free = sx_make_agc_cc(0.25f, 2, 1, 0);
    run(*free, std::vector<sx_complex>(10, sx_complex(0, 0)));
    EXPECT_EQ(sx_complex(0, 6), run(*free, std::vector<sx_complex>{{0, 1}})[0]);
}

TEST(Agc, AttackOrDecayRateByTheErrorAgainstTheGain)
{
    auto a = sx_make_agc2_ff(0.1f, 0.01f, 1, 1, 0);
    auto out = run(*a, std::vector<float>{5, 1});
    EXPECT_FLOAT_EQ(0.6f, out[1]); // e = 4 > 1: attack
    auto d = sx_make_agc2_ff(0.1f, 0.01f, 1, 1, 0);
    EXPECT_FLOAT_EQ(0.995f, run(*d, std::vector<float>{1.5f, 1})[1]); // e = 0.5: decay
    // |e| is compared in the float form: e = -0.9 at gain 0.5 takes the attack rate.
    auto m = sx_make_agc2_ff(1, 0, 1, 0.5f, 0);
    EXPECT_FLOAT_EQ(0.5f + 0.95f, run(*m, std::vector<float>{0.1f, 1})[1]);
    // The complex form compares e itself: a negative error takes the decay rate.
    auto mc = sx_make_agc2_cc(1, 0, 1, 0.5f, 0);
    EXPECT_EQ(sx_complex(0.5f, 0), run(*mc, std::vector<sx_complex>{{0.1f, 0}, {1, 0}})[1]);

    auto floor = sx_make_agc2_cc(10, 10, 1, 1, 0);
    auto f = run(*floor, std::vector<sx_complex>{{3, 0}, {1, 0}});
    EXPECT_EQ(sx_complex(0.0001f, 0), f[1]); // 1 - 2 * 10 < 0
    auto cap = sx_make_agc2_ff(0, 1, 1, 1, 1.25f);
    EXPECT_EQ(1.25f, run(*cap, std::vector<float>{0, 1})[1]); // 1 + 1 capped
}

TEST(FeedforwardAgc, ScalesByTheWindowPeakOfTheMagnitudeEstimate)
{
    auto one = sx_make_feedforward_agc_cc(1, 1);
    EXPECT_EQ(1u, one->history());
    auto out = run(*one, std::vector<sx_complex>{{3, 4}, {0, 0}, {-1, 0.5f}});
    const float g = 1.0f / 5.2f;
    EXPECT_EQ(sx_complex(g * 3, g * 4), out[0]);
    EXPECT_EQ(sx_complex(0, 0), out[1]);
    const float g2 = 1.0f / float(1.0 + 0.4 * 0.5);
    EXPECT_EQ(sx_complex(-g2, g2 * 0.5f), out[2]);

    for (int bad : {0, -3}) {
        try {
            sx_make_feedforward_agc_cc(bad, 1);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_feedforward_agc_cc: nsamples must be >= 1", e.what());
        }
    }
}

// The window maximum against numpy's sliding_window_view, the output
// delayed by nsamples - 1 behind the zeros of the history.
TEST(FeedforwardAgc, MatchesASlidingWindowMaximum)
{
    auto in = varying_c(4000, 7);
    in[1234] = sx_complex(std::nanf(""), 1);
    sxtest::write_vector("ffagc_in.c64", in);
    for (int n : {1, 2, 16, 333}) {
        SCOPED_TRACE(n);
        const std::string out = "ffagc_out" + std::to_string(n);
        sxtest::run_oracle("sync_loops.py",
                           "ffagc ffagc_in.c64 " + out + " " + std::to_string(n) + " 0.75");
        auto want = sxtest::read_vector<sx_complex>(out);
        std::vector<sx_complex> padded(size_t(n - 1), sx_complex(0, 0));
        padded.insert(padded.end(), in.begin(), in.end());
        auto agc = sx_make_feedforward_agc_cc(n, 0.75f);
        std::vector<sx_complex> got(in.size());
        std::vector<const void*> ins{padded.data()};
        std::vector<void*> outs{got.data()};
        // Two calls, so the window crosses a call boundary.
        ASSERT_EQ(1500, agc->work(1500, ins, outs));
        ins[0] = padded.data() + 1500;
        outs[0] = got.data() + 1500;
        ASSERT_EQ(int(in.size()) - 1500, agc->work(int(in.size()) - 1500, ins, outs));
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < got.size(); i++) {
            ASSERT_EQ(bits(std::vector<sx_complex>{want[i]}), bits(std::vector<sx_complex>{got[i]}))
                << i;
        }
    }
}

namespace {

// Runs a block over the whole input in work calls of 1, 7 and 4096 items in
// turn, so that the gain also crosses call boundaries.
template <typename T, typename B> std::vector<T> run_split(B& block, const std::vector<T>& in)
{
    std::vector<T> out(in.size());
    const size_t sizes[] = {1, 7, 4096};
    size_t k = 0;
    for (size_t i = 0; i < in.size(); k++) {
        const size_t n = std::min(sizes[k % 3], in.size() - i);
        std::vector<const void*> ins{in.data() + i};
        std::vector<void*> outs{out.data() + i};
        EXPECT_EQ(int(n), block.work(int(n), ins, outs));
        i += n;
    }
    return out;
}

struct agc_params {
    float rate, reference, gain, max_gain;
};

// The four feedback blocks on a complex or a real stream, attack and decay
// both at rate for the two-rate blocks.
const char* const feedback_kinds[] = {"agc_cc", "agc2_cc", "agc_ff", "agc2_ff"};

std::vector<sx_complex> run_kind_c(const std::string& kind, const agc_params& p,
                                   const std::vector<sx_complex>& in)
{
    if (kind == "agc_cc")
        return run_split(*sx_make_agc_cc(p.rate, p.reference, p.gain, p.max_gain), in);
    return run_split(*sx_make_agc2_cc(p.rate, p.rate, p.reference, p.gain, p.max_gain), in);
}

std::vector<float> run_kind_f(const std::string& kind, const agc_params& p,
                              const std::vector<float>& in)
{
    if (kind == "agc_ff")
        return run_split(*sx_make_agc_ff(p.rate, p.reference, p.gain, p.max_gain), in);
    return run_split(*sx_make_agc2_ff(p.rate, p.rate, p.reference, p.gain, p.max_gain), in);
}

// The gain update as written before any bound or finiteness rule, for inputs
// whose gain never leaves [0, inf): the blocks must give these bits exactly.
// Returns false when the gain went below 0 or stopped being finite.
bool unbounded_c(const std::string& kind, const agc_params& p, const std::vector<sx_complex>& in,
                 std::vector<sx_complex>& out)
{
    float g = p.gain;
    for (const sx_complex& x : in) {
        const sx_complex y(x.real() * g, x.imag() * g);
        const double m = std::sqrt(double(y.imag() * y.imag() + y.real() * y.real()));
        if (kind == "agc_cc") {
            g = float(double(g) + double(p.rate) * (double(p.reference) - m));
        } else {
            const float e = float(m - double(p.reference));
            g = g - e * p.rate;
            if (g < 0)
                g = 0.0001f;
        }
        if (p.max_gain > 0 && g > p.max_gain)
            g = p.max_gain;
        if (!(g >= 0) || !std::isfinite(g))
            return false;
        out.push_back(y);
    }
    return true;
}

bool unbounded_f(const std::string& kind, const agc_params& p, const std::vector<float>& in,
                 std::vector<float>& out)
{
    float g = p.gain;
    for (float x : in) {
        const float y = x * g;
        if (kind == "agc_ff") {
            g = g + (p.reference - std::fabs(y)) * p.rate;
        } else {
            const float e = std::fabs(y) - p.reference;
            g = g - e * p.rate;
            if (g < 0)
                g = 0.0001f;
        }
        if (p.max_gain > 0 && g > p.max_gain)
            g = p.max_gain;
        if (!(g >= 0) || !std::isfinite(g))
            return false;
        out.push_back(y);
    }
    return true;
}

std::vector<sx_complex> unit_tone_c(size_t n)
{
    std::vector<sx_complex> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = std::polar(1.0f, float(2 * M_PI * double(i) / 80.0));
    return v;
}

std::vector<float> unit_tone_f(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = float(std::cos(2 * M_PI * double(i) / 80.0));
    return v;
}

// The mean output magnitude over the last 2000 items: a whole number of
// periods of |cos| for the tones.
template <typename T> double settled_level(const std::vector<T>& out)
{
    double sum = 0;
    for (size_t i = out.size() - 2000; i < out.size(); i++)
        sum += std::abs(out[i]);
    return sum / 2000.0;
}

// How many outputs after index at are not finite.
template <typename T> size_t not_finite_after(const std::vector<T>& out, size_t at)
{
    size_t n = 0;
    for (size_t i = at + 1; i < out.size(); i++)
        n += !std::isfinite(std::real(out[i])) || !std::isfinite(std::imag(out[i]));
    return n;
}

} // namespace

// One bad sample (a spike far above 1 / rate in units of the reference, an
// infinity or a NaN) mutes the output at worst; the gain then climbs back and
// the output level is at the reference again well before the end.
TEST(Agc, FeedbackGainRecoversFromOneBadSample)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float spike;
        float rate;
        size_t n;
    } bad[] = {
        {3000, 1e-3f, 20000}, {1e30f, 1e-3f, 20000},  {inf, 1e-3f, 20000}, {-inf, 1e-3f, 20000},
        {nan, 1e-3f, 20000},  {32767, 1e-4f, 100000}, // an unscaled 16-bit sample
    };
    const size_t at = 4000;
    for (const auto& b : bad) {
        for (float max_gain : {0.0f, 4.0f}) {
            for (const std::string kind : feedback_kinds) {
                SCOPED_TRACE(kind + args({b.spike, b.rate, max_gain}));
                const agc_params p{b.rate, 1, 1, max_gain};
                if (kind.back() == 'c') {
                    auto in = unit_tone_c(b.n);
                    in[at] = sx_complex(b.spike, 0);
                    auto out = run_kind_c(kind, p, in);
                    EXPECT_EQ(0u, not_finite_after(out, at));
                    EXPECT_NEAR(1.0, settled_level(out), 0.05);
                } else {
                    auto tone = unit_tone_f(b.n);
                    std::vector<float> constant(b.n, 1.0f);
                    for (auto* in : {&tone, &constant}) {
                        SCOPED_TRACE(in == &tone ? "tone" : "constant");
                        (*in)[at] = b.spike;
                        auto out = run_kind_f(kind, p, *in);
                        EXPECT_EQ(0u, not_finite_after(out, at));
                        EXPECT_NEAR(1.0, settled_level(out), 0.05);
                    }
                }
            }
        }
    }
}

// Right after a large spike the one-rate gain is 0: the output is muted and
// the gain climbs by rate * reference per muted sample.
TEST(Agc, OneRateGainStopsAtZeroAndClimbsBack)
{
    auto c = sx_make_agc_cc(1e-3f, 1, 1, 0);
    std::vector<sx_complex> in{{3000, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}};
    auto out = run(*c, in);
    EXPECT_EQ(sx_complex(3000, 0), out[0]);
    EXPECT_EQ(sx_complex(0, 0), out[1]);
    EXPECT_FLOAT_EQ(3e-3f, out[4].real()); // three muted samples at 1e-3 each
    auto f = sx_make_agc_ff(1e-3f, 1, 1, 0);
    auto fo = run(*f, std::vector<float>{-3000, 1, 0, 0, 1});
    EXPECT_EQ(0.0f, fo[1]);
    EXPECT_FLOAT_EQ(3e-3f, fo[4]);
}

// A sample whose level error is not finite leaves the gain where it was: the
// next sample comes out as if the bad one had not been there.
TEST(Agc, NonFiniteLevelErrorLeavesTheGain)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::string kind : feedback_kinds) {
        for (float bad : {nan, inf, -inf}) {
            SCOPED_TRACE(kind + args({bad}));
            const agc_params p{0.1f, 1, 0.5f, 0};
            if (kind.back() == 'c') {
                auto got = run_kind_c(kind, p, {{2, 0}, {bad, 0}, {0, bad}, {2, 0}});
                auto want = run_kind_c(kind, p, {{2, 0}, {2, 0}});
                EXPECT_EQ(want[1], got[3]);
            } else {
                auto got = run_kind_f(kind, p, {2, bad, 2});
                auto want = run_kind_f(kind, p, {2, 2});
                EXPECT_EQ(want[1], got[2]);
            }
        }
    }
}

// Where the gain stays at or above zero and the input is finite, the blocks
// give the bits of the plain update.
TEST(Agc, CleanRunsGiveThePlainUpdateBitForBit)
{
    const agc_params params[] = {
        {1e-3f, 1, 1, 0}, {1e-3f, 1, 1, 4}, {1e-2f, 0.5f, 2, 0}, {1e-4f, 1, 0.1f, 65536}};
    const auto tone_c = unit_tone_c(20000);
    const auto tone_f = unit_tone_f(20000);
    const auto vary_c = varying_c(20000, 11);
    const auto vary_f = varying_f(20000, 12);
    for (const auto& p : params) {
        for (const std::string kind : feedback_kinds) {
            SCOPED_TRACE(kind + args({p.rate, p.reference, p.gain, p.max_gain}));
            if (kind.back() == 'c') {
                for (const auto* in : {&tone_c, &vary_c}) {
                    std::vector<sx_complex> want;
                    ASSERT_TRUE(unbounded_c(kind, p, *in, want));
                    EXPECT_EQ(bits(want), bits(run_kind_c(kind, p, *in)));
                }
            } else {
                for (const auto* in : {&tone_f, &vary_f}) {
                    std::vector<float> want;
                    ASSERT_TRUE(unbounded_f(kind, p, *in, want));
                    EXPECT_EQ(bits(want), bits(run_kind_f(kind, p, *in)));
                }
            }
        }
    }
}
