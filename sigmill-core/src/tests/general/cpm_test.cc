/*
 * Checks the CPM pulse shapes and the CPFSK modulator without a graph. The pulse tests compare
 * phase_response() with tabulated taps, with rules such as symmetry, and with values that a Python
 * script writes to a file. The modulator tests go through modulate(), each time with a new block,
 * because the phase carries on inside the block from symbol to symbol.
 */
#include <sx_cpfsk_bc.h>
#include <sx_cpm.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;
typedef std::complex<double> cd;

// Runs all symbols in a single work() call. sps has to equal the value the block was made with,
// otherwise the output size does not fit the number of symbols.
std::vector<sx_complex> modulate(sx_cpfsk_bc& b, const std::vector<unsigned char>& in, int sps)
{
    std::vector<sx_complex> out(in.size() * size_t(sps));
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(out.size()), b.work(int(out.size()), ins, outs));
    return out;
}

} // namespace

TEST(Cpm, TwentyTapTableOfTheFivePulses)
{
    const struct {
        sx_cpm::cpm_type type;
        double beta;
        float t0, t1, t5, t10;
        double sum;
    } cases[] = {
        {sx_cpm::CPM_RECTANGULAR, 0.3, 0.05f, 0.05f, 0.05f, 0.05f, 1},
        {sx_cpm::CPM_RAISED_COSINE, 0.3, 0, 0.0024471742f, 0.050000001f, 0.1f, 1},
        {sx_cpm::CPM_SPECTRAL_RAISED_COSINE, 0.2, 0, 0.0090626869f, 0.053912558f, 0.085482009f, 1},
        {sx_cpm::CPM_TAMED_FM, 0.3, -0.0039465223f, -0.0051477575f, 0.037346981f, 0.13228869f, 1},
        {sx_cpm::CPM_GAUSSIAN, 0.3, 7.4386651e-07f, 9.2862583e-06f, 0.01117808f, 0.18559468f,
         0.9999992},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        // 4 samples per symbol over 5 symbols give 20 taps; the rectangle spreads its sum of 1
        // evenly, 1 / 20 = 0.05 each.
        auto taps = sx_cpm::phase_response(c.type, 4, 5, c.beta);
        ASSERT_EQ(20u, taps.size());
        EXPECT_NEAR(c.t0, taps[0], 1e-5);
        EXPECT_NEAR(c.t1, taps[1], 1e-5);
        EXPECT_NEAR(c.t5, taps[5], 1e-5);
        EXPECT_NEAR(c.t10, taps[10], 1e-5);
        EXPECT_NEAR(c.sum, std::accumulate(taps.begin(), taps.end(), 0.0), 1e-5);
        // The pulses are symmetric about tap 10, from the pair 9 and 11 out to 1 and 19. Tap 0 has
        // no partner, as there is no tap 20.
        for (int k = 1; k <= 9; k++)
            EXPECT_NEAR(taps[size_t(10 - k)], taps[size_t(10 + k)], 1e-7) << k;
    }
    EXPECT_EQ(1.145393004159143, tfm_g0(0, 4));
    EXPECT_EQ(generate_cpm_lrec_taps(4, 5),
              sx_cpm::phase_response(sx_cpm::CPM_RECTANGULAR, 4, 5, 0));
}

TEST(Cpm, OneSymbolRectangleAndEmptyResults)
{
    // Types 7 and 5 give one symbol of equal taps whatever the length: 4 taps of 1/4 with length
    // 9, and 3 taps of 1/3 even with length 0.
    EXPECT_EQ(std::vector<float>(4, 0.25f), sx_cpm::phase_response(sx_cpm::cpm_type(7), 4, 9, 0.1));
    EXPECT_EQ(std::vector<float>(3, float(1.0 / 3)),
              sx_cpm::phase_response(sx_cpm::cpm_type(5), 3, 0, 0));
    for (int t = 0; t <= 4; t++) {
        EXPECT_TRUE(sx_cpm::phase_response(sx_cpm::cpm_type(t), 4, 0, 0.3).empty()) << t;
        EXPECT_TRUE(sx_cpm::phase_response(sx_cpm::cpm_type(t), 0, 3, 0.3).empty()) << t;
    }
    EXPECT_TRUE(sx_cpm::phase_response(sx_cpm::cpm_type(6), 0, 3, 0.3).empty());
}

// Against numpy transcriptions of the formulas (scipy's erf for the
// Gaussian), including the roll-off singularity hit exactly.
TEST(Cpm, PulsesMatchTheirFormulas)
{
    const struct {
        int type;
        unsigned sps, L;
        double beta;
    } cases[] = {{0, 8, 3, 0}, {1, 4, 5, 0.5}, {1, 6, 4, 0.35}, {1, 5, 2, 0},    {2, 3, 7, 0},
                 {3, 8, 3, 0}, {3, 5, 4, 0},   {4, 8, 4, 0.3},  {4, 16, 3, 0.5}, {9, 6, 2, 0}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(k);
        const std::string out = "cpm" + std::to_string(k++) + ".f64";
        // to_string() writes six decimals, which is enough for the roll-offs listed, so both sides
        // work with the same beta.
        sxtest::run_oracle("modulation.py", "cpm " + std::to_string(c.type) + " " +
                                                std::to_string(c.sps) + " " + std::to_string(c.L) +
                                                " " + std::to_string(c.beta) + " " + out);
        auto want = sxtest::read_vector<double>(out);
        auto got = sx_cpm::phase_response(sx_cpm::cpm_type(c.type), c.sps, c.L, c.beta);
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(want[i], got[i], 1e-6) << i;
    }
}

TEST(Cpfsk, PhaseTurnsByTheModulationIndexPerSymbol)
{
    auto b = sx_make_cpfsk_bc(0.5f, 1, 4);
    EXPECT_EQ("cpfsk_bc", b->name());
    EXPECT_EQ(4, b->output_multiple());
    auto out = modulate(*b, {1, 1, 0, 2}, 4);
    // An index of 0.5 turns the phase by pi/2 per symbol, so by pi/8 per sample. Symbol 1 turns it
    // up, 0 and also 2 turn it down, which takes the count to 8 and back to 0. The first sample
    // already includes one step.
    const int turns[] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_LE(std::abs(cd(out[i]) - std::polar(1.0, turns[i] * PI / 8)), 1e-6) << i;

    auto amp = sx_make_cpfsk_bc(0.7f, 2.5f, 5);
    std::vector<unsigned char> ones(400, 1);
    for (auto v : modulate(*amp, ones, 5))
        ASSERT_NEAR(2.5, std::abs(cd(v)), 1e-5);
}

TEST(Cpfsk, MatchesAFloat32TranscriptionOverLongRuns)
{
    // 300 ones wind the phase up by 300 * 0.75 * pi = 225 pi and the closing zeros wind it down,
    // so rounding gathered over many steps would show. The mixed part also has 9 as a symbol.
    std::vector<unsigned char> in;
    for (int i = 0; i < 300; i++)
        in.push_back(1);
    for (int i = 0; i < 500; i++)
        in.push_back((i * 7 / 3) % 3 == 0 ? 1 : (i % 5 == 0 ? 9 : 0));
    for (int i = 0; i < 300; i++)
        in.push_back(0);
    sxtest::write_vector("cpfsk_in.u8", in);
    sxtest::run_oracle("modulation.py", "cpfsk cpfsk_in.u8 cpfsk_out.c128 0.75 1.5 6");
    auto want = sxtest::read_vector<cd>("cpfsk_out.c128");
    auto b = sx_make_cpfsk_bc(0.75f, 1.5f, 6);
    auto got = modulate(*b, in, 6);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_LE(std::abs(cd(got[i]) - want[i]), 1.5e-6) << i;
}
