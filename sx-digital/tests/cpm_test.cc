/*
 * Checks the continuous phase modulator through its output samples, its pulse taps and its
 * handling of bad arguments. The helper modulate runs a byte vector through a modulator in a small
 * flow graph, and input bytes 1, 0xFF and 0 act as the symbols +1, -1 and 0. Simple cases are
 * compared with phases worked out by hand, and the other pulse shapes with files written by an
 * external script, cpm.py. The GMSK modulator is held to exact equality with the general one.
 */
#include <digital_cpmmod_bc.h>

#include <sx_basic_block.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <random>

namespace {

std::vector<sx_complex> modulate(const std::shared_ptr<sx_hier_block2>& mod,
                                 const std::vector<unsigned char>& bytes)
{
    // The source does not repeat, so run returns once the bytes are used up and the sink then
    // holds the complete output.
    auto tb = sx_make_top_block("cpm");
    auto src = sx_make_vector_source_b(bytes, false, 1);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(src, 0, mod, 0);
    tb->connect(mod, 0, sink, 0);
    tb->run();
    return sink->data();
}

} // namespace

TEST(CpmMod, RectangularHalfIndexTurnsByEighths)
{
    auto mod = digital_make_cpmmod_bc(2, 0.5f, 4, 1, 0.0);
    EXPECT_EQ(mod->name(), "digital_cpmmod_bc");
    // The taps sum to 1, so a symbol turns the phase by pi times the index: pi / 2 here, or pi / 8
    // for each of the 4 samples. The first output has already made its first step, hence k starts
    // at 1.
    EXPECT_EQ(mod->taps(), std::vector<float>(4, 0.25f));
    std::vector<sx_complex> y = modulate(mod, {1, 1});
    ASSERT_EQ(y.size(), 8u);
    for (int k = 1; k <= 8; k++)
        EXPECT_LT(std::abs(y[size_t(k - 1)] - std::polar(1.0f, float(M_PI * k / 8))), 2e-5f) << k;
    // 0xFF is taken as the signed value -1 and turns the phase the other way. The new modulator
    // starts again from phase 0.
    y = modulate(digital_make_cpmmod_bc(2, 0.5f, 4, 1, 0.0), {0xFF, 0xFF});
    for (int k = 1; k <= 8; k++)
        EXPECT_LT(std::abs(y[size_t(k - 1)] - std::polar(1.0f, float(-M_PI * k / 8))), 2e-5f) << k;
}

TEST(CpmMod, InvalidTypesAndLengthsLeaveNothing)
{
    // The live block count must return to this value, so a constructor that throws may not leave
    // parts of the modulator behind.
    const int before = sx_basic_block_ncurrently_allocated();
    for (int bad : {5, -1, 100})
        EXPECT_EQ(sxtest::error_text<std::invalid_argument>(
                      [&] { digital_make_cpmmod_bc(bad, 0.5f, 4, 1, 0.3); }),
                  "invalid CPM type")
            << bad;
    EXPECT_THROW(digital_make_cpmmod_bc(2, 0.5f, 4, 0, 0.3), std::invalid_argument);
    // The expected text shows that zero samples per symbol is refused when the output multiple is
    // set, not by the type check.
    EXPECT_EQ(sxtest::error_text<std::invalid_argument>(
                  [&] { digital_make_cpmmod_bc(2, 0.5f, 0, 1, 0.3); }),
              "sx_block::set_output_multiple");
    EXPECT_EQ(sx_basic_block_ncurrently_allocated(), before);
    // A good block can still be made afterwards.
    EXPECT_NO_THROW(digital_make_cpmmod_bc(2, 0.5f, 4, 1, 0.3));
}

TEST(CpmMod, GmskIsCpmWithGaussianPulseAndHalfIndex)
{
    auto g = digital_make_gmskmod_bc(2, 0.3, 4);
    // The argument order differs: 2 samples per symbol, 0.3 and length 4 become type 4, index 0.5,
    // 2, 4 and 0.3. The pulse has 2 * 4 = 8 taps.
    auto c = digital_make_cpmmod_bc(4, 0.5f, 2, 4, 0.3);
    EXPECT_EQ(g->taps().size(), 8u);
    EXPECT_EQ(g->taps(), c->taps());
    std::mt19937 rng(2);
    std::vector<unsigned char> bytes(500);
    for (auto& b : bytes)
        b = rng() % 2 ? 1 : 0xFF;
    EXPECT_EQ(modulate(g, bytes), modulate(c, bytes));
}

TEST(CpmMod, EveryShapeMatchesNumpyAndDiscriminatesToTheBits)
{
    struct Case {
        int type;
        float h;
        unsigned sps, L;
        double beta;
    } cases[] = {{0, 0.5f, 4, 3, 0.0}, {1, 0.5f, 8, 2, 0.35}, {2, 0.7f, 4, 1, 0.0},
                 {3, 0.5f, 4, 3, 0.0}, {4, 0.5f, 4, 4, 0.3},  {4, 0.5f, 2, 4, 0.5}};
    std::mt19937 rng(11);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        std::vector<unsigned char> bytes(400);
        std::vector<int> bits(bytes.size());
        for (size_t i = 0; i < bytes.size(); i++) {
            bits[i] = int(rng() % 2);
            bytes[i] = bits[i] ? 1 : 0xFF;
        }
        auto mod = digital_make_cpmmod_bc(k.type, k.h, k.sps, k.L, k.beta);
        std::vector<sx_complex> y = modulate(mod, bytes);
        ASSERT_EQ(y.size(), bytes.size() * k.sps);
        // Type 4 occurs twice, so the samples per symbol are part of the tag; without them both
        // cases would share the same file names.
        const std::string tag = "cpm" + std::to_string(k.type) + "_" + std::to_string(k.sps);
        sxtest::write_vector(tag + ".bytes", bytes);
        sxtest::write_vector(tag + ".taps", mod->taps());
        sxtest::write_vector(tag + ".out", y);
        // The script reads the files written just above and produces the ones read below, so this
        // order matters. to_string gives six decimals, so 0.7f arrives as 0.700000.
        sxtest::run_oracle("cpm.py", tag + " " + std::to_string(k.type) + " " +
                                         std::to_string(k.h) + " " + std::to_string(k.sps) + " " +
                                         std::to_string(k.L) + " " + std::to_string(k.beta));
        std::vector<float> pulse = sxtest::read_vector<float>(tag + ".pulse");
        std::vector<float> taps = mod->taps();
        ASSERT_EQ(pulse.size(), taps.size());
        for (size_t i = 0; i < taps.size(); i++)
            EXPECT_NEAR(taps[i], pulse[i], 1e-6f) << i;
        std::vector<sx_complex> model = sxtest::read_vector<sx_complex>(tag + ".model");
        ASSERT_EQ(model.size(), y.size());
        for (size_t i = 0; i < y.size(); i++) {
            ASSERT_LT(std::abs(y[i] - model[i]), 1e-4f) << i;
            // The signal carries information in its phase alone, so the magnitude has to stay at 1
            // for each sample.
            ASSERT_NEAR(std::abs(y[i]), 1.0f, 2e-5f) << i;
        }
        // Tamed FM is correlative by design: a symbol between two of the
        // other sign turns the phase by nothing over its own period, which no
        // symbol-by-symbol discriminator can read.
        if (k.type == 3)
            continue;
        std::vector<int8_t> got = sxtest::read_vector<int8_t>(tag + ".bits");
        // The last few symbols may be missing, because their pulses reach past the end of the
        // output. Of 400 bits at least 396 must come back.
        ASSERT_GT(got.size(), bytes.size() - 5);
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(int(got[i]), bits[i]) << i;
    }
}

TEST(CpmMod, ZeroBytesHoldThePhase)
{
    // The last nonzero symbol is number 3. At 4 samples per symbol and a pulse 3 symbols long it
    // acts on samples 12 to 23, so from sample 32 on the phase should be still.
    std::vector<unsigned char> bytes = {1, 0xFF, 1, 1, 0, 0, 0, 0, 0, 0};
    std::vector<sx_complex> y = modulate(digital_make_gmskmod_bc(4, 0.3, 3), bytes);
    // Three zero symbols after the last nonzero one the pulse has passed.
    for (size_t i = 4 * 8; i < y.size(); i++)
        EXPECT_LT(std::abs(y[i] - y[4 * 8 - 1]), 1e-3f) << i;
}
