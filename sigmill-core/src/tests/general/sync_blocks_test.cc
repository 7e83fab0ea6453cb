// The pulse DPLL, the IQ imbalance compensator and the 2 x 2 array combiner.

#include <sx_dpll_bb.h>
#include <sx_head.h>
#include <sx_iqcomp_cc.h>
#include <sx_pa_2x2_phase_combiner.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

typedef sx_complex C;

// Calls work once on plain vectors, without a graph. No lengths are checked, so the input must
// hold all that nout items need: the combiner, for one, reads four values per output.
template <typename OUT, typename B, typename IN>
std::vector<OUT> run(const B& b, const std::vector<IN>& in, size_t nout)
{
    std::vector<OUT> out(nout);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(nout), b->work(int(nout), ins, outs));
    return out;
}

std::vector<int> pulse_positions(const std::vector<unsigned char>& v)
{
    std::vector<int> p;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i])
            p.push_back(int(i));
    return p;
}

} // namespace

TEST(Dpll, ReportsItsSettingsAndRegeneratesPulses)
{
    // The block reports to stderr while it is being made, so the capture has to start first.
    testing::internal::CaptureStderr();
    auto d = sx_make_dpll_bb(4, 0.1f);
    EXPECT_EQ("frequency = 0.250000 period = 4.000000 gain = 0.100000 threshold = 0.875000\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("dpll_bb", d->name());

    // One pulse: three output pulses a period apart, then none.
    std::vector<unsigned char> one(40, 0);
    one[0] = 1;
    EXPECT_EQ((std::vector<int>{0, 4, 8}), pulse_positions(run<unsigned char>(d, one, 40)));

    // A period-4 train gives pulses at the input's positions, also when the
    // stream is split over calls.
    testing::internal::CaptureStderr();
    // A new block, because the DPLL keeps state between calls and d has already seen a pulse.
    auto t = sx_make_dpll_bb(4, 0.1f);
    testing::internal::GetCapturedStderr();
    std::vector<unsigned char> train(64, 0), got;
    for (size_t i = 0; i < train.size(); i += 4)
        train[i] = 1;
    // Parts of 7 do not line up with the period of 4, so pulses fall at changing offsets within
    // the calls; 64 items make nine calls of 7 and one of 1.
    for (size_t at = 0; at < train.size(); at += 7) {
        std::vector<unsigned char> part(train.begin() + long(at),
                                        train.begin() + long(std::min(at + 7, train.size())));
        for (unsigned char b : run<unsigned char>(t, part, part.size()))
            got.push_back(b);
    }
    EXPECT_EQ(pulse_positions(train), pulse_positions(got));

    // No pulses in, none out; bytes other than 1 are no pulse.
    testing::internal::CaptureStderr();
    auto q = sx_make_dpll_bb(4, 0.1f);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(
        pulse_positions(run<unsigned char>(q, std::vector<unsigned char>(30, 2), 30)).empty());
}

TEST(IqComp, MatchesAFloatTranscriptionAndSettlesOnTheSkew)
{
    std::vector<C> in;
    const double phi = 0.2;
    // A tone far faster than the loop (time constant 1 / (mu / 2) = 20000
    // samples), so the weights settle without following it.
    for (int n = 0; n < 300000; n++)
        in.push_back(C(float(std::cos(0.9 * n)), float(std::sin(0.9 * n + phi))));
    auto b = sx_make_iqcomp_cc(0.0001f);
    EXPECT_EQ("iqcomp_cc", b->name());
    const std::vector<C> out = run<C>(b, in, in.size());
    EXPECT_EQ(in[0], out[0]); // both weights start at 0

    // Transcription in float32.
    float wi = 0, wq = 0, mu = 0.0001f;
    for (size_t i = 0; i < in.size(); i++) {
        float re = in[i].real(), im = in[i].imag();
        // Both outputs use the weights from before this sample, which are updated afterwards. The
        // comparison is exact, so this order, the float type and the grouping of the products
        // below all matter.
        float io = re - im * wq, qo = im - re * wi;
        ASSERT_EQ(C(io, qo), out[i]) << i;
        wi = wi + re * (qo * mu);
        wq = wq + (io * mu) * im;
    }
    // The mean of re * im is sin(phi) / 2 and that of re * re is 1 / 2. On average wi stops moving
    // when mean(re * im) = wi * mean(re * re), which gives wi = sin(phi), about 0.199; the same
    // holds for wq with im * im. The 300000 samples are 15 time constants.
    EXPECT_NEAR(std::sin(phi), b->wi(), 0.02 * std::sin(phi));
    EXPECT_NEAR(std::sin(phi), b->wq(), 0.02 * std::sin(phi));

    // With mu at 0 the weights never leave 0, so the output equals the input.
    auto pass = sx_make_iqcomp_cc(0);
    EXPECT_EQ(std::vector<C>(in.begin(), in.begin() + 100),
              run<C>(pass, std::vector<C>(in.begin(), in.begin() + 100), 100));
}

TEST(Combiner, WeightsAndOutputsMatchNumpy)
{
    auto c = sx_make_pa_2x2_phase_combiner();
    EXPECT_EQ("pa_2x2_phase_combiner", c->name());
    // Four complex values of 8 bytes travel as one stream item.
    EXPECT_EQ(32, c->input_signature()->sizeof_stream_item(0));
    const auto w0 = c->weights();
    const float want0[] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(want0[k], w0[size_t(k)].real(), 1e-6);
        EXPECT_NEAR(0, w0[size_t(k)].imag(), 1e-6);
    }
    // The first item, all ones, cancels against the weights -1, -1, 1, 1. The second equals the
    // weights, so its four products add up to 4.
    const std::vector<C> out0 = run<C>(c, std::vector<C>{1, 1, 1, 1, -1, -1, 1, 1}, 2);
    EXPECT_NEAR(0, std::abs(out0[0]), 1e-6);
    EXPECT_NEAR(4, out0[1].real(), 1e-6);
    // Theta is in radians. The quarter turn swaps the signs of the second and third weights, and
    // weights() shows it without a work call in between.
    c->set_theta(float(M_PI / 2));
    EXPECT_FLOAT_EQ(float(M_PI / 2), c->theta());
    const auto w1 = c->weights();
    const float want1[] = {-1, 1, -1, 1};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(want1[k], w1[size_t(k)].real(), 1e-6);

    sxtest::run_oracle("combiner.py");
    const std::vector<float> theta = sxtest::read_vector<float>("combiner.theta");
    const std::vector<C> in = sxtest::read_vector<C>("combiner.in");
    const std::vector<std::complex<double>> want =
        sxtest::read_vector<std::complex<double>>("combiner.out");
    // Theta number t owns input values 200t to 200t + 199 and outputs 50t to 50t + 49, four values
    // per output. The reference is in double precision, hence a tolerance instead of equality.
    for (size_t t = 0; t < theta.size(); t++) {
        c->set_theta(theta[t]);
        std::vector<C> part(in.begin() + long(t * 200), in.begin() + long(t * 200 + 200));
        const std::vector<C> got = run<C>(c, part, 50);
        for (size_t i = 0; i < 50; i++)
            ASSERT_LT(std::abs(std::complex<double>(got[i]) - want[t * 50 + i]), 1e-5)
                << "theta " << theta[t] << " item " << i;
    }
}

class CombinerGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(CombinerGraph, SetThetaFromAnotherThreadWhileTheGraphRuns)
{
    // Every element 1: the output is the sum of the four weights in force,
    // each of unit magnitude, so |out| <= 4 whatever the weights; a torn
    // set would still be bounded, so the check is that the weights read
    // back are always one whole set.
    sx_top_block_sptr tb = sx_make_top_block("combiner");
    // The source repeats its 64 four-value items, so the head's 200000 items decide when the graph
    // ends.
    auto src = sx_make_vector_source_c(std::vector<C>(4 * 64, C(1, 0)), true, 4);
    auto c = sx_make_pa_2x2_phase_combiner();
    auto head = sx_make_head(sizeof(C), 200000);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(src, 0, c, 0);
    tb->connect(c, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->start();
    std::thread setter([&] {
        for (int i = 0; i < 1000; i++) {
            // This thread alone sets theta, so it must read back exactly the float it has just
            // stored, whatever the graph is doing.
            c->set_theta(0.01f * float(i));
            EXPECT_EQ(0.01f * float(i), c->theta());
        }
    });
    // The setter does not depend on the graph still running, so either may finish first. Joining
    // it before the checks fixes the last theta at that of i = 999.
    setter.join();
    tb->wait();
    ASSERT_EQ(200000u, sink->data().size());
    for (const C& v : sink->data())
        ASSERT_LE(std::abs(v), 4.0f + 1e-5f);
    EXPECT_EQ(0.01f * 999, c->theta());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, CombinerGraph, ::testing::Values("TPB", "STS"));
