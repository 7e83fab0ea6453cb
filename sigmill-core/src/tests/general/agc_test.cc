#include <sx_agc.h>
#include <sx_feedforward_agc_cc.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <iomanip>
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

    // The gain may go negative.
    auto neg = sx_make_agc_ff(1, 1, 1, 0);
    auto n = run(*neg, std::vector<float>{5, 1});
    EXPECT_EQ(-3.0f, n[1]); // gain 1 + (1 - 5) * 1 = -3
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
