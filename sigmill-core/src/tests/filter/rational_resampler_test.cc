#include "filter_blocks.h"

#include <sx_head.h>
#include <sx_rational_resampler_base.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// general_work on a hand-made window, consumption counted.
template <class Y, class X, class B>
std::vector<Y> call(B& block, const std::vector<X>& in, int n, int ret)
{
    // Nothing here moves the input on: a second call with the same vector starts again at its
    // first item, though the block keeps its phase. Callers that want a continuous stream must
    // drop the consumed items themselves.
    std::vector<Y> out(size_t(n > 0 ? n : 0));
    std::vector<int> avail{int(in.size())};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(ret, block->general_work(n, avail, ins, outs));
    out.resize(size_t(ret > 0 ? ret : 0));
    return out;
}

int forecast_of(const sx_block_sptr& b, int n)
{
    // One entry, as the resampler has a single input; the result includes the extra items that a
    // window of several taps needs.
    std::vector<int> r(1);
    b->forecast(n, r);
    return r[0];
}

} // namespace

TEST(RationalResampler, ZeroFactorsAreOutOfRangeInterpolationFirst)
{
    struct Case {
        unsigned i, d;
        const char* what;
    } cases[] = {{0, 0, "interpolation must be > 0"},
                 {0, 3, "interpolation must be > 0"},
                 {1, 0, "decimation must be > 0"}};
    // With both factors zero the interpolation message must win, which fixes the order of the two
    // checks.
    for (const Case& c : cases) {
        try {
            sx_make_rational_resampler_base_fff(c.i, c.d, {1});
            ADD_FAILURE() << c.i << "/" << c.d;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(c.what, e.what());
        }
    }
    EXPECT_THROW(sx_make_rational_resampler_base_ccc(2, 3, {}), std::invalid_argument);
    // A single tap is padded to three, one for each phase, so a window spans one item and the
    // history is 1.
    auto r = sx_make_rational_resampler_base_ccf(3, 2, {1});
    EXPECT_EQ("rational_resampler_base_ccf", r->name());
    EXPECT_DOUBLE_EQ(1.5, r->relative_rate());
    EXPECT_EQ(1, r->output_multiple());
    EXPECT_EQ(1u, r->history());
    EXPECT_THROW(r->set_taps({}), std::invalid_argument);
    // Two taps cannot be shared evenly among three phases. Unlike the factory, which pads,
    // install_taps refuses such a count.
    EXPECT_THROW(r->install_taps({1, 2}), std::invalid_argument);
}

TEST(RationalResampler, TapsAreFrontPaddedAndDealtToThePhases)
{
    const float a = 2, b = 3, c = 5, d = 7;
    auto r = sx_make_rational_resampler_base_fff(3, 1, {a, b, c, d});
    fbtest::consumption count(r);
    // Pending [0, 0, a, b, c, d]: phase 0 [0, b], 1 [0, c], 2 [a, d]; the
    // first of a phase's taps weighs the newest item of the window.
    const std::vector<float> x{1, 10, 100};
    // The third output uses phase 2 on the window {1, 10}: a = 2 weighs the newer 10 and d = 7 the
    // older 1, giving 27. Only then does the window advance by one item.
    EXPECT_EQ((std::vector<float>{b * 1, c * 1, a * 10 + d * 1, b * 10, c * 10, a * 100 + d * 10}),
              call<float>(r, x, 6, 6));
    EXPECT_EQ(2u, count.consumed());

    // Six taps with I = 3 need no zeros: phase p holds taps p and p + 3.
    auto s = sx_make_rational_resampler_base_fff(3, 1, {1, 2, 3, 4, 5, 6});
    fbtest::consumption count_s(s);
    EXPECT_EQ((std::vector<float>{1 * 10 + 4, 2 * 10 + 5, 3 * 10 + 6}), call<float>(s, x, 3, 3));
}

TEST(RationalResampler, Forecasts)
{
    // The wanted values follow trunc((n + 1) * D / I) + N - 1 with N taps per phase: 11 * 3 / 2
    // gives 16, plus 3 is 19. The estimate is raised where the current phase makes the last output
    // read further, as in the third case, where 3 * 1 / 2 gives only 1 but two items are read.
    struct Case {
        unsigned i, d, per_phase;
        unsigned warmup; // outputs made first, to move the phase counter
        int n, want;
    } cases[] = {
        {2, 3, 4, 0, 10, 19}, // 16 + 4 - 1
        {5, 1, 1, 0, 1, 1},   // the estimate 0 becomes 1
        {2, 1, 1, 1, 2, 2},   // phase 1: the second output reads item 1
        {1, 1, 3, 0, 5, 8},   // n + N
    };
    for (const Case& c : cases) {
        auto r =
            sx_make_rational_resampler_base_fff(c.i, c.d, std::vector<float>(c.i * c.per_phase, 1));
        fbtest::consumption count(r);
        // From phase 0, one output at I = 2, D = 1 leaves the counter on phase 1. The other cases
        // skip this and forecast from a fresh block.
        if (c.warmup)
            call<float>(r, std::vector<float>(64, 1), int(c.warmup), int(c.warmup));
        EXPECT_EQ(c.want, forecast_of(r, c.n)) << c.i << "/" << c.d << " n " << c.n;
    }
}

TEST(RationalResampler, PhaseSequenceAndConsumption)
{
    // I = 3, D = 2: phases 0, 2, 1, 0, 2, 1; advances 0, 1, 1, 0, 1, 1.
    auto r = sx_make_rational_resampler_base_fff(3, 2, {100, 10, 1});
    fbtest::consumption count(r);
    const std::vector<float> x{1, 2, 3, 4, 5};
    // Output k reads item 2k / 3 with phase 2k % 3. For k = 5 that is item 3 and phase 1, so 4 *
    // 10 = 40; after six outputs 12 / 3 = 4 items are consumed and the phase is 0 again.
    EXPECT_EQ((std::vector<float>{100, 1, 20, 300, 3, 40}), call<float>(r, x, 6, 6));
    EXPECT_EQ(4u, count.consumed());
    EXPECT_EQ(1, forecast_of(r, 1)); // counter back at 0: trunc(2 * 2 / 3) + 1 - 1
}

TEST(RationalResampler, NewTapsTakeOneCallAndThePhaseRunsOn)
{
    auto r = sx_make_rational_resampler_base_fff(2, 1, {1, 1});
    fbtest::consumption count(r);
    const std::vector<float> x{1, 2, 3, 4, 5, 6};
    EXPECT_EQ((std::vector<float>{1, 1, 2}), call<float>(r, x, 3, 3)); // ends on phase 1
    EXPECT_EQ(1u, count.consumed());
    r->set_taps({9});
    // Replaces the pending {9} before any call has used it, so only these four taps ever reach an
    // output.
    r->set_taps({10, 20, 30, 40}); // phase 0 [10, 30], phase 1 [20, 40]
    // The call that takes over new taps makes no output and consumes nothing. Here the taps per
    // phase grow from one to two, so a window sized for the old taps could be an item short for
    // the new ones.
    EXPECT_TRUE(call<float>(r, x, 3, 0).empty());
    EXPECT_EQ(1u, count.consumed());
    EXPECT_EQ(0, call<float>(r, x, 0, 0).size());
    // Phase 1 first, window from the current item on.
    EXPECT_EQ((std::vector<float>{20 * 2 + 40 * 1, 10 * 3 + 30 * 2, 20 * 3 + 40 * 2}),
              call<float>(r, x, 3, 3));
    // Starting on phase 1, three outputs advance (1 + 3) / 2 = 2 items, added to the one consumed
    // before the change. A phase reset to 0 would have advanced only one.
    EXPECT_EQ(3u, count.consumed());
}

TEST(RationalResampler, ShortAndOneByOneMembers)
{
    auto fsf = sx_make_rational_resampler_base_fsf(1, 1, {1});
    fbtest::consumption count(fsf);
    // Conversion to short drops the fraction toward zero, so -1.7 becomes -1, and clips at the top
    // of the range, so 32768 becomes 32767 instead of wrapping.
    EXPECT_EQ((std::vector<short>{-1, 32767}),
              call<short>(fsf, std::vector<float>{-1.7f, 32768.0f}, 2, 2));
    // I = D = 1: output k = sum_i taps[N-1-i] x[k+i], no history.
    auto ccc = sx_make_rational_resampler_base_ccc(1, 1, {{1, 0}, {0, 1}});
    fbtest::consumption count2(ccc);
    const std::vector<sx_complex> x{{1, 0}, {2, 0}, {3, 0}};
    // For k = 0 the later tap i weighs x[0] = 1 and the first tap 1 weighs x[1] = 2, which gives 2
    // + i. Three items are therefore needed for two outputs.
    EXPECT_EQ((std::vector<sx_complex>{{2, 1}, {3, 2}}), call<sx_complex>(ccc, x, 2, 2));
    EXPECT_EQ(2u, count2.consumed());
}

TEST(RationalResampler, ForecastCoversEveryWindowAtEveryPhase)
{
    // Items past the forecast are NaN, and since NaN survives multiplication and addition, a
    // single read beyond the promised input shows up in the output. The 64 extra items keep such a
    // read inside the buffer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (unsigned i = 1; i <= 11; i++) {
        for (unsigned d = 1; d <= 11; d++) {
            for (unsigned l = 1; l <= 4; l++) {
                auto r = sx_make_rational_resampler_base_fff(i, d, std::vector<float>(i * l, 1));
                fbtest::consumption count(r);
                // Mirror of the block's own counter, needed to predict consumption. With I = 3 and
                // D = 2, two outputs from phase 0 consume 4 / 3 = 1 item and leave phase 1.
                unsigned phase = 0;
                for (int n = 1; n < 20; n++) {
                    // Calls that leave the counter on every phase it can reach.
                    for (unsigned rep = 0; rep < i; rep++) {
                        const int want = forecast_of(r, n);
                        std::vector<float> in(size_t(want), 1.0f);
                        in.resize(in.size() + 64, nan);
                        const uint64_t before = count.consumed();
                        const auto out = call<float>(r, in, n, n);
                        for (float v : out)
                            ASSERT_TRUE(std::isfinite(v)) << i << "/" << d << " taps " << l
                                                          << " phase " << phase << " n " << n;
                        ASSERT_LE(count.consumed() - before, uint64_t(want));
                        ASSERT_EQ((phase + n * d) / i, count.consumed() - before);
                        phase = (phase + n * d) % i;
                    }
                }
            }
        }
    }
}

namespace {

class RationalResamplerGraph : public fbtest::scheduler_graph {};

// Every member against upfirdn(hp, x, up=I)[(L-1)I::D], in graphs under
// every cap and in calls by hand of every size up to I + 1, so that they end
// on every phase.
template <class X, class Y, class Z>
void check_member(std::shared_ptr<sx_rational_resampler_base<X, Y, Z>> (*make)(
                      unsigned, unsigned, const std::vector<Z>&),
                  const char* kinds, const std::string& tag)
{
    // Covers rates above, below and equal to one, and tap counts that do and do not divide by I:
    // 24 taps fill three phases exactly, while 11 taps for I = 2 need one zero.
    struct Ratio {
        unsigned i, d, ntaps;
    } ratios[] = {{3, 2, 24}, {2, 3, 11}, {1, 1, 5}, {5, 7, 13}, {4, 1, 9}, {1, 3, 4}};
    // The letters in kinds follow the template order: input, output, taps. The oracle job gets the
    // first and last; the output letter serves only to keep the tags distinct.
    auto tag_of = [&](const Ratio& q) {
        return tag + "_" + kinds + "_" + std::to_string(q.i) + "_" + std::to_string(q.d);
    };
    std::string args;
    int seed = 21;
    // Jobs for all ratios are gathered first so that the oracle runs once per member, each with
    // its own seed.
    for (const Ratio& q : ratios)
        fbtest::add_job(args, "resamp " + tag_of(q) + " " + std::to_string(q.i) + " " +
                                  std::to_string(q.d) + " " + std::to_string(q.ntaps) + " 400 " +
                                  kinds[0] + " " + kinds[2] + " " + std::to_string(seed++));
    sxtest::run_oracle("fir_blocks.py", args);
    for (const Ratio& q : ratios) {
        const std::string t = tag_of(q);
        const fbtest::oracle_case<X, Z> c(t, std::is_same<Y, short>::value);
        // The forecast's rate estimate may hold back the last outputs.
        const size_t slack = 2 + 2 * q.d / q.i;
        fbtest::check_graphs<Y>([&] { return make(q.i, q.d, c.h); }, c, t, slack);

        auto r = make(q.i, q.d, c.h);
        fbtest::consumption count(r);
        std::vector<Y> out;
        // Sizes cycle from 1 to I + 1; for I = 3 they run 1, 2, 3, 4, 1.
        for (int n = 1;; n = n % int(q.i + 1) + 1) {
            // Does the scheduler's part by presenting the input from the first unconsumed item on.
            const std::vector<X> rest(c.x.begin() + long(count.consumed()), c.x.end());
            // Near the end of the input, shrink the request until its forecast fits. The loop ends
            // when even one output asks for more than is left.
            while (n > 0 && forecast_of(r, n) > int(rest.size()))
                n--;
            if (n == 0)
                break;
            const auto part = call<Y>(r, rest, n, n);
            out.insert(out.end(), part.begin(), part.end());
        }
        ASSERT_GE(out.size() + slack, c.y.size()) << t;
        fbtest::expect_near(out, c.y, c.tol, t + " by hand");
    }
}

} // namespace

TEST_P(RationalResamplerGraph, EveryMemberMatchesUpfirdnUnderEveryCap)
{
    const std::string tag = std::string("resamp_") + GetParam();
    check_member<short, sx_complex, sx_complex>(
        sx_make_rational_resampler_base<short, sx_complex, sx_complex>, "scc", tag);
    check_member<sx_complex, sx_complex, sx_complex>(
        sx_make_rational_resampler_base<sx_complex, sx_complex, sx_complex>, "ccc", tag);
    check_member<float, sx_complex, sx_complex>(
        sx_make_rational_resampler_base<float, sx_complex, sx_complex>, "fcc", tag);
    check_member<float, short, float>(sx_make_rational_resampler_base<float, short, float>, "fsf",
                                      tag);
    check_member<sx_complex, sx_complex, float>(
        sx_make_rational_resampler_base<sx_complex, sx_complex, float>, "ccf", tag);
    check_member<float, float, float>(sx_make_rational_resampler_base<float, float, float>, "fff",
                                      tag);
}

TEST_P(RationalResamplerGraph, TapsReplacedFromAnotherThreadWhileRunning)
{
    std::vector<float> data(700);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = float(i % 19) + 1.0f;
    const int total = 60000;
    // I = 3, D = 2, one tap per phase: output k is g x[floor(2k / 3)].
    auto r = sx_make_rational_resampler_base_fff(3, 2, {1, 1, 1});
    const auto out = fbtest::run_live<float>(r, data, total, [&](int i) {
        const float g = float(1 + i % 2);
        r->set_taps({g, g, g});
    });
    ASSERT_EQ(size_t(total), out.size());
    for (size_t k = 0; k < out.size(); k++) {
        const float x = data[(2 * k / 3) % data.size()];
        // Each output is one product, so it must carry either gain 1 or gain 2 on exactly the
        // expected item. An item lost or repeated while taps are swapped would shift the later
        // ones.
        ASSERT_TRUE(out[k] == x || out[k] == 2 * x) << k << ": " << out[k] << " for " << x;
    }
}

FBTEST_EACH_SCHEDULER(RationalResamplerGraph);
