/*
 * Tests a resampler that turns a float rate into a walk over the branches of a polyphase filter,
 * interpolating between branches with a second set of derivative taps. Direct general_work calls
 * expose the walk, the input consumed and the delay, and a model in an external oracle gives
 * expected values for noise input. The calls carry state: the first one returns 0, and each later
 * one continues at the phase where the last stopped, so callers must move the input on by the
 * consumed count. Flow graph tests then measure tone accuracy and check that the sizes of the
 * calls do not affect the result.
 */
#include "block_harness.h"

#include <sx_pfb_arb_resampler.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::complex<double> cd;

// Chooses the factory by item type. The choice must be made at compile time, because the two
// factories return different pointer types and the unused branch would not compile.
template <class T>
std::shared_ptr<sx_pfb_arb_resampler<T>> make(float rate, const std::vector<float>& taps,
                                              unsigned int f)
{
    if constexpr (std::is_same<T, float>::value)
        return sx_make_pfb_arb_resampler_fff(rate, taps, f);
    else
        return sx_make_pfb_arb_resampler_ccf(rate, taps, f);
}

// A resampler with a detail, so that its consumption can be read.
template <class T>
std::shared_ptr<sx_pfb_arb_resampler<T>> attached(float rate, const std::vector<float>& taps,
                                                  unsigned int f)
{
    auto b = make<T>(rate, taps, f);
    // One input and one output, both with items of size T.
    sxtest::attach_detail(b, 1, sizeof(T), {sizeof(T)});
    return b;
}

// Makes one general_work call on the input from offset onwards and returns the number of items
// produced. The output is refilled with -99 each time, so results of an earlier call cannot be
// mistaken for new ones.
template <class T>
int call(sx_pfb_arb_resampler<T>& b, const std::vector<T>& in, size_t offset, int n,
         std::vector<T>& out, int* consumed)
{
    out.assign(n, T(-99));
    return sxtest::call_general_work(b, n, {static_cast<int>(in.size() - offset)},
                                     {in.data() + offset}, {out.data()}, consumed);
}

} // namespace

TEST(PfbArbResampler, PhaseWalkFollowsTheRate)
{
    // With the ramp prototype 0, 1, ..., 63 and F = 32 (T = 2) and the
    // constant input 1, branch j's output is 2j + 32 and every derivative
    // branch gives 2: output = 2j + 32 + 2a shows the walk directly.
    std::vector<float> taps(64);
    // Branch j holds the taps j and j + 32, which sum to 2j + 32. Neighbouring taps differ by 1,
    // so two derivative taps give 2.
    for (int i = 0; i < 64; i++)
        taps[i] = static_cast<float>(i);
    // Each output moves the phase on by 32 / rate branches. At rate 3 that is 10.667, giving
    // branch 10 with fraction 0.667 and then branch 21 with 0.333. At rate 0.5 it is 64, two whole
    // input items, so the branch stays 0.
    const struct {
        float rate;
        std::vector<int> branches;
        std::vector<float> fractions;
        // Twelve outputs contain eleven completed advances: 11 items at rate 1, 22 at rate 0.5,
        // and at rate 2 11 * 16 = 176 branches, or 5 whole items.
        int consumed; // by two calls of 6 outputs; -1: not checked
    } cases[] = {
        {1.0f, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 11},
        {2.0f, {0, 16, 0, 16, 0, 16}, {0, 0, 0, 0, 0, 0}, 5},
        {0.5f, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 22},
        {3.0f, {0, 10, 21}, {0, 0.6666667f, 0.3333333f}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto b = attached<float>(c.rate, taps, 32);
        EXPECT_DOUBLE_EQ(c.rate, b->relative_rate());
        // One more than the two taps per branch.
        EXPECT_EQ(3u, b->history());
        std::vector<float> in(100, 1.0f), out;
        int consumed = -1;
        // The first call only gets the resampler ready: it produces and consumes nothing.
        // Filtering begins with the second.
        EXPECT_EQ(0, call(*b, in, 0, 6, out, &consumed));
        EXPECT_EQ(0, consumed);
        // Stops the test here on a short result, since the loop below reads out by index.
        ASSERT_EQ(6, call(*b, in, 0, 6, out, &consumed));
        for (size_t i = 0; i < c.branches.size(); i++)
            EXPECT_NEAR(2.0f * c.branches[i] + 32 + 2 * c.fractions[i], out[i], 1e-4) << i;
        // The advance after a call's last output waits for the next call.
        int more = -1;
        // Starting again at offset 0 is harmless, because the input is constant and every window
        // looks alike.
        call(*b, in, 0, 6, out, &more);
        if (c.consumed >= 0) {
            EXPECT_EQ(c.consumed, consumed + more);
        }
    }
}

TEST(PfbArbResampler, TapsDerivativeAndText)
{
    // The 9 must vanish, which shows that old contents are replaced. The differences are 1 and 2,
    // and the last is repeated to keep the length at three.
    std::vector<float> d = {9};
    sx_pfb_arb_resampler_ccf::create_diff_taps({1, 2, 4}, d);
    EXPECT_EQ(std::vector<float>({1, 2, 2}), d);
    // Branch 0 holds {1, 3} and branch 1 holds {2, 4}. The text lists the last branch first.
    auto b = make<sx_complex>(1.5f, {1, 2, 3, 4}, 2);
    EXPECT_EQ("pfb_arb_resampler_ccf", b->name());
    EXPECT_EQ("filter[0]: [ 2.0000e+00 4.0000e+00]\nfilter[1]: [ 1.0000e+00 3.0000e+00]\n",
              sxtest::captured_stdout([&] { b->print_taps(); }));
    // Five taps over four branches are padded to eight. The first printed line is 36 characters
    // long with its line end, which is what substr cuts out.
    auto f = make<float>(1.5f, {1, 2, 3, 4, 5}, 4);
    EXPECT_EQ("pfb_arb_resampler_fff", f->name());
    // T = 2: the last branch holds {4, 0}, the first row shows it.
    EXPECT_EQ("filter[0]: [ 4.0000e+00 0.0000e+00]\n",
              sxtest::captured_stdout([&] { f->print_taps(); }).substr(0, 36));
}

TEST(PfbArbResampler, RefusesWhatThePhaseWalkCannotTake)
{
    EXPECT_THROW(make<sx_complex>(0.0f, {1, 2}, 32), std::invalid_argument);
    EXPECT_THROW(make<float>(1.0f, {1, 2}, 0), std::invalid_argument);
    // At least two taps are required, since a single one has no neighbour to form a difference
    // with.
    EXPECT_THROW(make<float>(1.0f, {1}, 32), std::invalid_argument);
    EXPECT_THROW(make<float>(1.0f, {}, 32), std::invalid_argument);
    // A negative rate passes the resampler's own checks and is refused by the base, whose method
    // name is the message.
    EXPECT_EQ("sx_block::set_relative_rate", sxtest::refusal<std::invalid_argument>([] {
                  make<float>(-1.0f, {1, 2}, 32);
              }));
    // Rates that are not numbers or not finite, for both item types.
    const struct {
        float rate;
        // NaN shares the text for rate 0. Negative infinity gets the finiteness text, so that
        // check comes before the base class refuses negative rates.
        const char* text;
    } bad[] = {{std::nanf(""), "the resampling rate must not be 0"},
               {INFINITY, "the resampling rate must be finite"},
               {-INFINITY, "the resampling rate must be finite"}};
    // Both item types run the same checks, but the message starts with the name of the one being
    // made.
    for (const auto& c : bad) {
        EXPECT_EQ(std::string("sx_pfb_arb_resampler_fff: ") + c.text,
                  sxtest::refusal<std::invalid_argument>([&] {
                      sx_make_pfb_arb_resampler_fff(c.rate, {1, 2, 3}, 32);
                  }))
            << c.rate;
        EXPECT_EQ(std::string("sx_pfb_arb_resampler_ccf: ") + c.text,
                  sxtest::refusal<std::invalid_argument>([&] {
                      sx_make_pfb_arb_resampler_ccf(c.rate, {1, 2, 3}, 32);
                  }))
            << c.rate;
    }
}

TEST(PfbArbResampler, OutputMatchesThePhaseWalkModel)
{
    for (float rate : {1.37f, 0.73f, 2.5f}) {
        const std::string tag = "arb" + std::to_string(static_cast<int>(rate * 100));
        SCOPED_TRACE(tag);
        // 163 taps do not divide evenly by 32, so padding to six taps per branch is covered as
        // well.
        std::vector<float> taps = sxtest::noise<float>(32 * 5 + 3, 8);
        std::vector<sx_complex> x = sxtest::noise<sx_complex>(400, 9);
        // Outputs for about 380 of the 400 items, which leaves room for the history at the end.
        const int nout = static_cast<int>(380 * rate) - 4;
        sxtest::write_vector(tag + ".taps", taps);
        sxtest::write_vector(tag + ".in", x);
        sxtest::run_oracle("pfb.py", "arb " + tag + " " + std::to_string(rate) + " 32 " +
                                         std::to_string(nout));
        std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
        ASSERT_EQ(static_cast<size_t>(nout), want.size());
        // Calls of 1 to 13 outputs, each on the unconsumed rest.
        auto b = attached<sx_complex>(rate, taps, 32);
        std::vector<sx_complex> got, out;
        size_t offset = 0;
        int consumed = 0;
        // Uses up the call that produces nothing. Its consumed count is not added, as it would be
        // 0.
        call(*b, x, 0, 5, out, &consumed);
        // n cycles through 1 to 13, so calls end at many different phases. The request is also
        // limited to what is still wanted.
        for (int n = 1; got.size() < want.size(); n = n % 13 + 1) {
            int r = call(*b, x, offset, std::min<int>(n, nout - got.size()), out, &consumed);
            ASSERT_GE(r, 0);
            got.insert(got.end(), out.begin(), out.begin() + r);
            // The next window must begin right behind the consumed items. Any other step would
            // break the link between the kept phase and the input.
            offset += consumed;
            // Past the end, the available count computed from in.size() - offset would no longer
            // make sense.
            ASSERT_LE(offset, x.size());
        }
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_LE(std::abs(cd(got[i]) - want[i]), 1e-5) << i;
    }
}

TEST(PfbArbResampler, OutputLagsByTheFilterCentrePlusOneInputSampleAtAnyRate)
{
    // A Hann-windowed sinc low-pass at F times the input rate, its taps
    // summing to F so that every branch passes a slow tone at unit gain.
    const unsigned F = 32;
    // 385 taps. The odd length puts the centre on tap 192, so the delay is a whole number of
    // prototype taps.
    const int L = 12 * int(F) + 1;
    const double fc = 0.4 / F; // cycles per prototype tap
    std::vector<float> taps(static_cast<size_t>(L));
    double sum = 0;
    for (int n = 0; n < L; n++) {
        const double m = n - (L - 1) / 2.0;
        // The centre tap takes the limit value of the sinc, because the formula would divide 0 by
        // 0 there.
        const double sinc = m == 0 ? 2 * fc : std::sin(2 * M_PI * fc * m) / (M_PI * m);
        taps[size_t(n)] = float(sinc * (0.5 - 0.5 * std::cos(2 * M_PI * n / (L - 1))));
        sum += taps[size_t(n)];
    }
    for (float& t : taps)
        t = float(t * F / sum);

    const double f = 0.013, phase = 0.3;
    // 385 taps over 32 branches, rounded up, give 13 per branch.
    const size_t T = (size_t(L) + F - 1) / F;
    // The window starts with the T items of history, zeros here.
    std::vector<float> window(T, 0.0f);
    for (int n = 0; n < 3000; n++)
        window.push_back(float(std::cos(2 * M_PI * f * n + phase)));
    // (385 - 1) / 64 + 1 = 7 input samples.
    const double delay = (L - 1) / (2.0 * F) + 1;
    for (float rate : {0.61f, 1.37f, 2.5f, 7.3f}) {
        SCOPED_TRACE(rate);
        auto b = attached<float>(rate, taps, F);
        std::vector<float> out;
        int consumed = 0;
        // Asks for more than 3000 items can yield, so the call ends because the input runs out and
        // not because the request is met.
        const int n = static_cast<int>(3000 * rate) + 100;
        ASSERT_EQ(0, call(*b, window, 0, n, out, &consumed));
        const int produced = call(*b, window, 0, n, out, &consumed);
        ASSERT_GT(produced, static_cast<int>(2900 * rate));
        // Output i stands for input time i / rate, less the delay, in input
        // samples whatever the rate; past the filter's start-up.
        double worst = 0;
        for (int i = 0; i < produced; i++) {
            const double t = i / static_cast<double>(rate) - delay;
            // Until about 14 input samples have passed, the filter still covers the zeros in front
            // and cannot match the tone.
            if (t < double(L) / F + 2)
                continue;
            worst = std::max(worst, std::fabs(out[size_t(i)] - std::cos(2 * M_PI * f * t + phase)));
        }
        EXPECT_LT(worst, 1e-3);
    }
}

namespace {

class PfbArbResamplerGraph : public sxtest::SchedulerTest {};

// Runs source, resampler and sink as a graph of their own and returns what was collected. The
// factories are parameters so that one template serves both item types. The source does not
// repeat, so run() ends when x is used up.
template <class T, class Src, class Sink>
std::vector<T> resample(Src make_src, Sink make_sink, float rate, const std::vector<float>& taps,
                        const std::vector<T>& x, int cap)
{
    sx_top_block_sptr tb = sx_make_top_block("arb_resampler");
    auto b = make<T>(rate, taps, 32);
    auto sink = make_sink(1);
    tb->connect(make_src(x, false, 1), 0, b, 0);
    tb->connect(b, 0, sink, 0);
    // The cap limits how many outputs one work call may be asked for.
    tb->run(cap);
    return sink->data();
}

} // namespace

TEST_P(PfbArbResamplerGraph, TonesAreResampledToTheOutputInstants)
{
    const float rate = 1.37f;
    const unsigned F = 32;
    sxtest::run_oracle("pfb.py", std::string("firwin arb_tones_") + GetParam() + " " +
                                     std::to_string(F * 40 + 1) + " " + std::to_string(0.9 / F));
    std::vector<float> taps =
        sxtest::read_vector<float>(std::string("arb_tones_") + GetParam() + ".taps");
    // A branch holds one tap in F, so scaling by F gives it the gain that the whole prototype has.
    for (float& t : taps)
        t *= F;
    const double freqs[] = {0.013, 0.11, 0.27, 0.39};
    std::vector<float> x(6000);
    // The offset f * 10 differs between the tones, so they do not all peak at sample 0.
    for (size_t n = 0; n < x.size(); n++)
        for (double f : freqs)
            x[n] += static_cast<float>(std::cos(2 * M_PI * f * n + f * 10));
    std::vector<float> y =
        resample<float>(sx_make_vector_source_f, sx_make_vector_sink_f, rate, taps, x, 100000);
    // Guarantees at least 8083 outputs, enough for the comparison that reads up to index 6999.
    ASSERT_GE(y.size(), static_cast<size_t>(5900 * rate));
    // Output m stands for input time m / rate less the prototype's delay and
    // the one item of history.
    const double delay = 1 + (taps.size() - 1) / (2.0 * F);
    double err = 0, ref = 0;
    // Output 200 lies about 146 input samples in, well past the start-up of branches with 41 taps.
    for (size_t m = 200; m < 7000; m++) {
        const double t = m / static_cast<double>(rate) - delay;
        double want = 0;
        for (double f : freqs)
            want += std::cos(2 * M_PI * f * t + f * 10);
        err += (y[m] - want) * (y[m] - want);
        ref += want * want;
    }
    // Error power at most one ten-thousandth of the signal's power.
    EXPECT_LE(10 * std::log10(err / ref), -40.0);
}

TEST_P(PfbArbResamplerGraph, OutputDoesNotDependOnCallSizes)
{
    std::vector<float> taps = sxtest::noise<float>(32 * 4, 2);
    std::vector<sx_complex> xc = sxtest::noise<sx_complex>(3000, 3);
    std::vector<float> xf = sxtest::noise<float>(3000, 4);
    // One rate raises the number of items and the other lowers it.
    for (float rate : {1.37f, 0.61f}) {
        auto cref = resample<sx_complex>(sx_make_vector_source_c, sx_make_vector_sink_c, rate, taps,
                                         xc, 100000);
        auto fref =
            resample<float>(sx_make_vector_source_f, sx_make_vector_sink_f, rate, taps, xf, 100000);
        EXPECT_GE(cref.size(), static_cast<size_t>(2900 * rate));
        // Cap 1 splits the stream at every output. The results must be identical, not merely
        // close, so the phase has to survive each boundary unchanged.
        for (int cap : {1, 7}) {
            EXPECT_EQ(cref, (resample<sx_complex>(sx_make_vector_source_c, sx_make_vector_sink_c,
                                                  rate, taps, xc, cap)))
                << rate << " " << cap;
            EXPECT_EQ(fref, (resample<float>(sx_make_vector_source_f, sx_make_vector_sink_f, rate,
                                             taps, xf, cap)))
                << rate << " " << cap;
        }
    }
}

// The names also end up in the oracle tags of the tone test, which keeps the files of the two runs
// apart.
INSTANTIATE_TEST_SUITE_P(Schedulers, PfbArbResamplerGraph, ::testing::Values("TPB", "STS"));
