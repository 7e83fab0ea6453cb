/*
 * Tests a signal source that steps a 32-bit fixed-point phase once per item and turns it into
 * sine, cosine, square, triangle, sawtooth or constant output in four item types. Most tests make
 * a block, draw items from it with generate, which calls work directly, and compare them with
 * short tables, with the fixed-point cosine table or with files from a numpy script. The phase
 * stays in the block between calls, so the order of generate calls and setters on one block
 * matters. A graph is built only for the test that changes settings from a second thread.
 */
#include <sx_fxpt.h>
#include <sx_head.h>
#include <sx_sig_source.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>

#include "families_support.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Runs work once for n items and returns them.
template <typename T> std::vector<T> generate(const std::shared_ptr<sx_sig_source<T>>& block, int n)
{
    std::vector<T> out(n);
    // A source has no input streams, so the list of input pointers stays empty.
    std::vector<const void*> in;
    std::vector<void*> outs{out.data()};
    // An ASSERT macro returns without a value and so cannot be used in a function that returns a
    // vector; a short count is reported and the test goes on.
    EXPECT_EQ(block->work(n, in, outs), n);
    return out;
}

// Gives the phase after k steps, modulo 2^32, as the accumulator has it. The product is taken
// unsigned because signed overflow is undefined. With inc = 2^30, k = 2 gives 2^31, which becomes
// INT32_MIN, half a turn; k = 3 gives -2^30, a quarter turn backwards.
int32_t wrap_mul(int64_t k, int32_t inc)
{
    return static_cast<int32_t>(static_cast<uint32_t>(k) * static_cast<uint32_t>(inc));
}

} // namespace

TEST(SigSource, NamesAndSignatures)
{
    EXPECT_EQ(sx_make_sig_source_s(1, SX_WAVE_SINE, 0, 1, 0)->name(), "sig_source_s");
    EXPECT_EQ(sx_make_sig_source_i(1, SX_WAVE_SINE, 0, 1, 0)->name(), "sig_source_i");
    EXPECT_EQ(sx_make_sig_source_f(1, SX_WAVE_SINE, 0, 1, 0)->name(), "sig_source_f");
    auto c = sx_make_sig_source_c(1, SX_WAVE_SINE, 0, 1, 0);
    EXPECT_EQ(c->name(), "sig_source_c");
    EXPECT_EQ(c->input_signature()->max_stream_count(), 0);
    EXPECT_EQ(c->output_signature()->sizeof_stream_item(0), 8);
    EXPECT_EQ(c->output_multiple(), 1);
}

// The phase increment shows in the cosine: item k is the table cosine of
// k * increment, bit for bit.
TEST(SigSource, PhaseIncrementMatchesTheFixedPointRule)
{
    // The increment is f / fs in units of 2^-32 turn. 1000 / 8000 gives 2^29. Half a turn would be
    // 2^31, which does not fit in int32_t and becomes INT32_MIN, and a whole turn becomes 0. For
    // 1000 / 48000 the exact value is 89478485.33, and the expected one is the nearest multiple of
    // 8, which is the spacing of 24-bit values in that range.
    struct {
        double fs, f;
        int32_t inc;
    } cases[] = {
        {1, 0.25, 1 << 30}, {8000, 1000, 1 << 29},   {1, -0.25, -(1 << 30)}, {1, 0.5, INT32_MIN},
        {1, 1, 0},          {48000, 1000, 89478488},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " at " << c.fs);
        auto s = sx_make_sig_source_f(c.fs, SX_WAVE_COSINE, c.f, 1, 0);
        std::vector<float> v = generate(s, 16);
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(v[k], static_cast<float>(1.0 * sx_fxpt::cos(wrap_mul(k, c.inc)))) << k;
    }
}

namespace {

// 2^32 * f / fs taken by whole turns into [-2^31, 2^31), in long double.
long double exact_increment(double fs, double f)
{
    // Works in turns per item. Subtracting floor(t + 0.5) leaves a value in [-0.5, 0.5): 1 becomes
    // 0, 0.5 becomes -0.5 and -0.25 stays as it is.
    long double t = static_cast<long double>(f) / static_cast<long double>(fs);
    t -= std::floor(t + 0.5L);
    return t * 4294967296.0L;
}

// The source's increment, read from the phase of a complex tone after 2^20
// items (known to about 1e-5 rad, so to 0.01 LSB per item) and confirmed bit
// for bit on the table cosine of the first items.
int64_t measured_increment(double fs, double f)
{
    // An error of one LSB in the increment grows to K LSB of phase after K items, which is large
    // enough to read from float output. The phase is known only modulo a turn, so the result is
    // right only while the increment lies within 2^31 / K = 2048 LSB of the rounded exact one. The
    // bounds tested below go up to 600.
    const int K = 1 << 20;
    auto s = sx_make_sig_source_c(fs, SX_WAVE_COSINE, f, 1, 0);
    // Item 0 is at phase 0, so K + 1 items are needed to see the phase after K steps.
    const std::vector<sx_complex> v = generate(s, K + 1);
    const long double near = std::round(exact_increment(fs, f));
    const long double turn = 4294967296.0L;
    const long double read = std::arg(std::complex<double>(v[K])) / (2 * M_PI) * turn;
    // How far the phase read runs ahead of the one predicted from near, wrapped to at most half a
    // turn either way. For 1000 at 48000, near is 89478485 and ahead comes to about 3 * 2^20;
    // dividing by K gives 3, hence 89478488.
    const long double ahead = std::remainder(read - std::fmod(near * K, turn), turn);
    const int64_t inc = static_cast<int64_t>(near + std::round(ahead / K));
    for (int k = 0; k < 64; k++)
        EXPECT_EQ(v[k].real(), sx_fxpt::cos(wrap_mul(k, int32_t(inc)))) << k;
    return inc;
}

} // namespace

// The increment against the exact one: the bounds that the header gives,
// each nearly reached by the frequency named with it.
TEST(SigSource, IncrementKeepsAbout24SignificantBits)
{
    // The offset is 89478488 - 89478485.33 = 2.67 LSB. One LSB is about 1.463e-9 rad, so the error
    // is 3.90e-9 rad per item.
    EXPECT_EQ(89478488, measured_increment(48000, 1000));
    const long double lsb = 2 * M_PI / 4294967296.0;
    EXPECT_NEAR(3.90, double((89478488 - exact_increment(48000, 1000)) * lsb * 1e9), 0.005);
    // Here bound is the largest error allowed in the band, in LSB of the increment, and worst is a
    // frequency whose error comes close to it.
    const struct {
        double lo, hi, bound, worst;
    } bands[] = {
        {0, 1e-3, 1.2, 0.00097120254054726201}, {1e-3, 1e-2, 6, 0.0099886482893189535},
        {1e-2, 0.1, 49, 0.099366460047555005},  {0.1, 0.5, 205, 0.49621193395962193},
        {0.5, 1, 320, 0.74892587867839078},     {1, 2, 600, 1.7490132949385062},
    };
    // The fixed seed keeps the engine's sequence the same from run to run, so a failure can be
    // repeated.
    std::mt19937 rng(8);
    for (const auto& b : bands) {
        SCOPED_TRACE(testing::Message() << b.lo << " to " << b.hi);
        std::uniform_real_distribution<double> u(b.lo, b.hi);
        // The worst frequency is tried with both signs, followed by four random ones from the
        // band.
        std::vector<double> fs{b.worst, -b.worst};
        for (int i = 0; i < 4; i++)
            fs.push_back(u(rng));
        for (double f : fs) {
            // The measured value is built from the rounded exact one, so both lie in the same turn
            // and can be subtracted without wrapping.
            const long double off = measured_increment(1, f) - exact_increment(1, f);
            // The first limit is in LSB, the second in radians over 1000 items. The widest band
            // ties them together: 600 * 1.463e-9 * 1000 is 8.8e-4 rad, just inside 9e-4.
            EXPECT_LE(std::fabs(double(off)), b.bound) << f;
            // Within 1000 items up to twice the sampling frequency: 9e-4 rad.
            EXPECT_LE(std::fabs(double(off * lsb * 1000)), 9e-4) << f;
        }
        const long double worst = measured_increment(1, b.worst) - exact_increment(1, b.worst);
        // Keeps the table tight: if the error at the worst frequency fell below 95% of the bound,
        // the bound would be too loose and has to be lowered.
        EXPECT_GE(std::fabs(double(worst)), 0.95 * b.bound);
    }
}

TEST(SigSource, FloatWaveformsAtAQuarterTurnPerItem)
{
    // At 0.25 turn per item the phase visits 0, a quarter, a half and three quarters. The square
    // is 0 in the first half turn and 1 in the second. The triangle falls from 1 to 0 at the half
    // turn and rises again. The sawtooth starts at 0.5 and drops to 0 at the half turn, where the
    // signed phase wraps. A tolerance of 0 asks for exact equality.
    struct {
        sx_waveform_t w;
        float v[4];
        double tol;
    } cases[] = {
        {SX_WAVE_SINE, {0, 1, 0, -1}, 1e-5},
        {SX_WAVE_COSINE, {1, 0, -1, 0}, 1e-5},
        {SX_WAVE_SQUARE, {0, 0, 1, 1}, 0},
        {SX_WAVE_TRIANGLE, {1, 0.5, 0, 0.5}, 1e-6},
        {SX_WAVE_SAWTOOTH, {0.5, 0.75, 0, 0.25}, 1e-6},
    };
    for (const auto& c : cases) {
        auto s = sx_make_sig_source_f(1, c.w, 0.25, 1, 0);
        std::vector<float> v = generate(s, 8);
        // Eight items make two turns, so the second pass through v also checks that the phase
        // wraps cleanly.
        for (int k = 0; k < 8; k++)
            EXPECT_NEAR(v[k], c.v[k % 4], c.tol) << c.w << " item " << k;
    }
}

TEST(SigSource, IntegerWaveformsTruncateTowardZero)
{
    // The triangle at a quarter turn and the sawtooth at three quarters fall just short of 500 and
    // 250, so truncation gives 499 and 249 where rounding would give 500 and 250.
    struct {
        sx_waveform_t w;
        int v[4];
    } cases[] = {
        {SX_WAVE_SQUARE, {0, 0, 1000, 1000}},
        {SX_WAVE_TRIANGLE, {1000, 499, 0, 499}},
        {SX_WAVE_SAWTOOTH, {500, 750, 0, 249}},
    };
    for (const auto& c : cases) {
        std::vector<int> vi = generate(sx_make_sig_source_i(1, c.w, 0.25, 1000, 0), 4);
        std::vector<short> vs = generate(sx_make_sig_source_s(1, c.w, 0.25, 1000, 0), 4);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(vi[k], c.v[k]) << c.w << " item " << k;
            EXPECT_EQ(vs[k], c.v[k]) << c.w << " item " << k;
        }
    }
}

TEST(SigSource, ComplexWaveformsAreQuadraturePairs)
{
    // SINE and COSINE give the same complex tone, cosine in the real part and sine in the
    // imaginary part. For the other shapes the imaginary part follows the real one a quarter turn
    // later: the triangle's real 1, 0.5, 0, 0.5 becomes 0.5, 1, 0.5, 0. Items that land on a jump
    // may take the other side of it, as item 3 of the sawtooth does with 1 in place of 0.
    struct {
        sx_waveform_t w;
        sx_complex v[4];
        double tol;
    } cases[] = {
        {SX_WAVE_SINE, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, 1e-5},
        {SX_WAVE_COSINE, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, 1e-5},
        {SX_WAVE_SQUARE, {{0, 1}, {0, 0}, {1, 0}, {1, 0}}, 0},
        {SX_WAVE_TRIANGLE, {{1, 0.5}, {0.5, 1}, {0, 0.5}, {0.5, 0}}, 1e-6},
        {SX_WAVE_SAWTOOTH, {{0.5, 0.25}, {0.75, 0.5}, {0, 0.75}, {0.25, 1}}, 1e-6},
    };
    for (const auto& c : cases) {
        std::vector<sx_complex> v = generate(sx_make_sig_source_c(1, c.w, 0.25, 1, 0), 4);
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(v[k].real(), c.v[k].real(), c.tol) << c.w << " item " << k;
            EXPECT_NEAR(v[k].imag(), c.v[k].imag(), c.tol) << c.w << " item " << k;
        }
    }
}

TEST(SigSource, ComplexToneIsTheExponential)
{
    auto s = sx_make_sig_source_c(48000, SX_WAVE_SINE, -1234.5, 0.7, sx_complex(0.25f, -0.5f));
    std::vector<sx_complex> v = generate(s, 512);
    // The increment keeps about 24 significant bits, so over 512 items the
    // phase stays within a few microradians of the exact one.
    const double inc = std::round(-1234.5 / 48000 * 4294967296.0);
    for (int k = 0; k < 512; k++) {
        // The product is reduced to within half a turn before it becomes radians, which keeps the
        // reference accurate. inc is a whole number of about 1.1e8 in size, so inc * k stays below
        // 6e10 and is exact in a double.
        const double ph = std::remainder(inc * k, 4294967296.0) * M_PI / 2147483648.0;
        EXPECT_NEAR(v[k].real(), 0.7 * std::cos(ph) + 0.25, 2e-5) << k;
        EXPECT_NEAR(v[k].imag(), 0.7 * std::sin(ph) - 0.5, 2e-5) << k;
    }
}

TEST(SigSource, ConstantTruncatesTheAmplitudeBeforeTheOffset)
{
    // The int source drops the fraction of 2.5 and gives 2 + 1 = 3, while the float source below
    // keeps it and gives 3.5.
    EXPECT_EQ(generate(sx_make_sig_source_i(1, SX_WAVE_CONSTANT, 0.25, 2.5, 1), 3),
              std::vector<int>(3, 3));
    EXPECT_EQ(generate(sx_make_sig_source_f(1, SX_WAVE_CONSTANT, 0.25, 2.5, 1), 3),
              std::vector<float>(3, 3.5f));
    // Out-of-range amplitudes differ by type: 16 bits wrap, 40000 - 65536 = -25536, while 1e12 in
    // the int source stops at INT32_MAX.
    EXPECT_EQ(generate(sx_make_sig_source_s(1, SX_WAVE_CONSTANT, 0.25, 40000, 0), 3),
              std::vector<short>(3, -25536));
    EXPECT_EQ(generate(sx_make_sig_source_i(1, SX_WAVE_CONSTANT, 0.25, 1e12, 0), 1),
              std::vector<int>(1, INT32_MAX));
    // The amplitude goes into the real part only: 2.5 + 1 = 3.5, and the imaginary part is the
    // offset's 2.
    EXPECT_EQ(generate(sx_make_sig_source_c(1, SX_WAVE_CONSTANT, 0.25, 2.5, sx_complex(1, 2)), 2),
              std::vector<sx_complex>(2, sx_complex(3.5f, 2.0f)));

    // The constant does not move the phase: a sine afterwards starts at 0.
    auto s = sx_make_sig_source_f(1, SX_WAVE_CONSTANT, 0.25, 1, 0);
    // Had these three items moved the phase, it would stand at three quarters of a turn and the
    // sine would start at -1.
    generate(s, 3);
    s->set_waveform(SX_WAVE_SINE);
    std::vector<float> v = generate(s, 2);
    EXPECT_NEAR(v[0], 0, 1e-5);
    EXPECT_NEAR(v[1], 1, 1e-5);
}

TEST(SigSource, SineOffsetIsAddedAfterScaling)
{
    std::vector<float> v = generate(sx_make_sig_source_f(1, SX_WAVE_SINE, 0.25, 1, 0.5f), 4);
    const float want[] = {0.5f, 1.5f, 0.5f, -0.5f};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(v[k], want[k], 1e-5);
    // 16-bit offsets wrap.
    std::vector<short> s = generate(sx_make_sig_source_s(1, SX_WAVE_COSINE, 0.25, 1, 32767), 1);
    // The cosine at phase 0 adds 1 to 32767, and 32768 wraps to -32768.
    EXPECT_EQ(s[0], -32768);
}

TEST(SigSource, NegativeAndHalfTurnFrequencies)
{
    std::vector<float> v = generate(sx_make_sig_source_f(1, SX_WAVE_SINE, -0.25, 1, 0), 4);
    const float sine[] = {0, -1, 0, 1};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(v[k], sine[k], 1e-5);
    // Half a turn per item is the increment INT32_MIN; two steps add up to 2^32, which is phase 0
    // again, so the output alternates.
    v = generate(sx_make_sig_source_f(1, SX_WAVE_COSINE, 0.5, 1, 0), 4);
    const float cosine[] = {1, -1, 1, -1};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(v[k], cosine[k], 1e-5);
    EXPECT_EQ(generate(sx_make_sig_source_f(1, SX_WAVE_SQUARE, 0.5, 1, 0), 4),
              (std::vector<float>{0, 1, 0, 1}));
    // A full turn per item: every item is the value at phase 0.
    EXPECT_EQ(generate(sx_make_sig_source_f(1, SX_WAVE_TRIANGLE, 1, 1, 0), 3),
              std::vector<float>(3, 1.0f));
}

TEST(SigSource, PhaseCarriesAcrossCallsAndFrequencyChanges)
{
    // Split calls give the same stream as one call.
    auto a = sx_make_sig_source_f(48000, SX_WAVE_SINE, 1000, 1, 0);
    auto b = sx_make_sig_source_f(48000, SX_WAVE_SINE, 1000, 1, 0);
    std::vector<float> whole = generate(a, 100);
    std::vector<float> parts;
    // Uneven pieces, one of them empty, that add up to the 100 items of the single call. The
    // comparison is exact because both blocks go through the same phases.
    for (int n : {1, 7, 0, 92}) {
        std::vector<float> p = generate(b, n);
        parts.insert(parts.end(), p.begin(), p.end());
    }
    EXPECT_EQ(parts, whole);

    auto s = sx_make_sig_source_f(1, SX_WAVE_SINE, 0.25, 1, 0);
    // One item at 0.25 leaves the phase at a quarter turn. The new frequency changes only the step
    // from there, so the next two items are the sines of 1/4 and 3/8 turn, 1 and sqrt(0.5).
    generate(s, 1);
    s->set_frequency(0.125);
    EXPECT_EQ(s->frequency(), 0.125);
    std::vector<float> v = generate(s, 2);
    EXPECT_NEAR(v[0], 1, 1e-5);
    EXPECT_NEAR(v[1], std::sqrt(0.5), 1e-5);

    // Changing the sampling frequency keeps the phase too.
    s->set_sampling_freq(0.5);
    v = generate(s, 1);
    EXPECT_NEAR(v[0], 0, 1e-5); // phase 2^30 + 2^30: half a turn
}

namespace {

struct bad_rate {
    const char* argument; // the setter that takes it
    double value;
};

// The factory refuses the rate; a setter refuses it and the source goes on
// exactly as a twin that never saw the call.
template <typename T> void check_refused(const char* member, const bad_rate& c, T offset)
{
    // For the float member and a bad sampling rate this reads "sx_sig_source_f: sampling_freq must
    // be positive and finite".
    const std::string want =
        std::string("sx_") + member + ": " + c.argument +
        (std::string(c.argument) == "frequency" ? " must be finite"
                                                : " must be positive and finite");
    const bool is_fs = std::string(c.argument) == "sampling_freq";
    try {
        // Only the argument under test is bad; the other gets a valid value, so the message can
        // only be about the first.
        sx_make_sig_source<T>(is_fs ? c.value : 8.0, SX_WAVE_SINE, is_fs ? 1.0 : c.value, 1000.0,
                              offset);
        ADD_FAILURE() << "factory: block made";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), want) << "factory";
    }

    // One waveform that reads the sine table and one computed from the phase without it, as both
    // depend on the same step.
    for (sx_waveform_t w : {SX_WAVE_SINE, SX_WAVE_SAWTOOTH}) {
        auto told = sx_make_sig_source<T>(8.0, w, 1.0, 1000.0, offset);
        auto twin = sx_make_sig_source<T>(8.0, w, 1.0, 1000.0, offset);
        // Three items bring the phase to 3/8 of a turn, so a setter that reset it would show. The
        // twin has to draw the same number of items to stay in step.
        std::vector<T> before = generate(told, 3);
        EXPECT_TRUE(famtest::same_bits(before, generate(twin, 3)));
        try {
            if (is_fs)
                told->set_sampling_freq(c.value);
            else
                told->set_frequency(c.value);
            ADD_FAILURE() << "setter: accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), want) << "setter";
        }
        EXPECT_EQ(told->frequency(), 1.0);
        // At 1/8 turn per item, 13 items cover more than a full turn, enough to show a changed
        // phase or step.
        EXPECT_TRUE(famtest::same_bits(generate(told, 13), generate(twin, 13)))
            << "output after the refused setter, waveform " << int(w);
    }
}

} // namespace

// A sampling frequency that is not positive and finite, or a frequency that
// is not finite, has no phase step: refused by every member's factory and
// setters with the block's name and the argument's.
TEST(SigSource, RefusesRatesWithoutAPhaseStep)
{
    // NaN makes every ordered comparison false and -0.0 compares equal to 0, so a plain "less than
    // zero" test in the block would let both through.
    const double inf = HUGE_VAL, nan = std::nan("");
    const bad_rate cases[] = {
        {"sampling_freq", 0.0}, {"sampling_freq", -0.0}, {"sampling_freq", -1.0},
        {"sampling_freq", nan}, {"sampling_freq", inf},  {"sampling_freq", -inf},
        {"frequency", nan},     {"frequency", inf},      {"frequency", -inf},
    };
    for (const bad_rate& c : cases) {
        SCOPED_TRACE(testing::Message() << c.argument << " " << c.value);
        check_refused<short>("sig_source_s", c, 3);
        check_refused<int>("sig_source_i", c, -7);
        check_refused<float>("sig_source_f", c, 0.5f);
        check_refused<sx_complex>("sig_source_c", c, sx_complex(0.25f, -1.0f));
    }
}

// Negative frequencies turn the phase backwards, from the factory and from
// set_frequency alike.
TEST(SigSource, NegativeFrequenciesStayValid)
{
    auto made = sx_make_sig_source_f(1, SX_WAVE_SINE, -0.25, 1, 0);
    auto set = sx_make_sig_source_f(1, SX_WAVE_SINE, 0.25, 1, 0);
    set->set_frequency(-0.25);
    EXPECT_EQ(set->frequency(), -0.25);
    // Both blocks are still at phase 0, since set_frequency was called before any item was drawn.
    for (const auto& s : {made, set}) {
        std::vector<float> v = generate(s, 4);
        const float want[] = {0, -1, 0, 1};
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(v[k], want[k], 1e-5) << k;
    }
}

TEST(SigSource, InvalidWaveformFailsWithoutWritingAndKeepsThePhase)
{
    auto s = sx_make_sig_source_f(1, SX_WAVE_SINE, 0.25, 1, 0);
    generate(s, 1);
    // The setter takes the value without complaint; the error comes from the next work call.
    s->set_waveform(static_cast<sx_waveform_t>(106));
    // A unit sine cannot reach 42, so any item written before the exception would show.
    std::vector<float> out(4, 42.0f);
    std::vector<const void*> in;
    std::vector<void*> outs{out.data()};
    try {
        s->work(4, in, outs);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "sx_sig_source: invalid waveform");
    }
    EXPECT_EQ(out, std::vector<float>(4, 42.0f));
    s->set_waveform(SX_WAVE_SINE);
    std::vector<float> v = generate(s, 1);
    EXPECT_NEAR(v[0], 1, 1e-5); // continues at phase 2^30
}

TEST(SigSource, ZeroItemsLeaveThePhase)
{
    auto s = sx_make_sig_source_f(1, SX_WAVE_SINE, 0.25, 1, 0);
    std::vector<const void*> in;
    // With zero items nothing may be written, so a null output buffer has to be acceptable.
    std::vector<void*> outs{nullptr};
    EXPECT_EQ(s->work(0, in, outs), 0);
    std::vector<float> v = generate(s, 1);
    EXPECT_NEAR(v[0], 0, 1e-5);
}

// Settings changed from the application's thread while the graph runs; run
// under ThreadSanitizer this shows that the hand-over does not race.
TEST(SigSource, SettersWhileTheGraphRuns)
{
    for (const char* sched : {"TPB", "STS"}) {
        // Set before the top block is made, so the choice is in place whenever the library reads
        // it.
        setenv("SX_SCHEDULER", sched, 1);
        auto tb = sx_make_top_block("top");
        auto src = sx_make_sig_source_c(1, SX_WAVE_SINE, 0.25, 1, 0);
        // The head ends the run after 200000 items.
        auto head = sx_make_head(sizeof(sx_complex), 200000);
        auto sink = sx_make_vector_sink_c(1);
        tb->connect(src, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        std::atomic<bool> done(false);
        // The lambda holds references to src and done, so the thread is joined before they go out
        // of scope; destroying a thread that is still joinable would also end the process.
        std::thread setter([&] {
            for (int i = 0; !done.load(); i++) {
                src->set_frequency(i % 2 ? 0.25 : 0.125);
                // Amplitude and offset are set to the values they already have, so the calls
                // exercise the hand-over without altering the expected magnitude.
                src->set_amplitude(1.0);
                src->set_offset(0);
                (void)src->frequency();
            }
        });
        tb->run(1000);
        done = true;
        setter.join();
        std::vector<sx_complex> v = sink->data();
        ASSERT_EQ(v.size(), 200000u);
        // Which item sees which frequency depends on thread timing, but the magnitude stays 1 at
        // any phase. The stride of 997 checks 201 items.
        for (size_t k = 0; k < v.size(); k += 997)
            EXPECT_NEAR(std::abs(v[k]), 1.0, 2e-5);
    }
    unsetenv("SX_SCHEDULER");
}

// Square, triangle and sawtooth of every member, bit for bit against the
// fixed-point rule computed step by step in numpy; the increment it derives
// also drives the table cosine.
TEST(SigSource, WaveformsMatchTheReferenceBitForBit)
{
    // The amplitudes include fractions that the integer members must truncate, 3e9, which is
    // beyond int32_t, and 40000, which is beyond 16 bits.
    struct {
        double fs, f, a;
        float ore, oim;
    } cases[] = {
        {48000, 1000, 1000.7, 3, 0},
        {1, -0.1234, 2.5, -1, 0.5f},
        {44100, 17.25, 3e9, 0, -2},
        {1, 0.3, 40000, 0.25f, 0},
    };
    const int n = 1000;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " at " << c.fs << ", amplitude " << c.a);
        const std::string tag = "sig" + std::to_string(index++);
        char args[256];
        // 17 significant digits for a double and 9 for a float are enough for the script to read
        // back the very same values.
        std::snprintf(args, sizeof args, "%s %.17g %.17g %.17g %.9g %.9g %d", tag.c_str(), c.fs,
                      c.f, c.a, c.ore, c.oim, n);
        sxtest::run_oracle("sig_source.py", args);
        std::vector<std::string> files{tag + "_inc.i32"};
        const int32_t inc = sxtest::read_vector<int32_t>(files[0]).at(0);

        std::vector<float> cosine =
            generate(sx_make_sig_source_f(c.fs, SX_WAVE_COSINE, c.f, 1, 0), n);
        // Checked first and with ASSERT: if the script and the block disagree on the increment,
        // the waveform comparisons below would only repeat that failure.
        for (int k = 0; k < n; k++)
            ASSERT_EQ(cosine[k], static_cast<float>(sx_fxpt::cos(wrap_mul(k, inc)))) << k;

        const std::pair<sx_waveform_t, const char*> waves[] = {{SX_WAVE_SQUARE, "square"},
                                                               {SX_WAVE_TRIANGLE, "triangle"},
                                                               {SX_WAVE_SAWTOOTH, "sawtooth"}};
        for (const auto& w : waves) {
            SCOPED_TRACE(w.second);
            const std::string base = tag + "_" + w.second;
            // Collected for the clean-up at the end of the case: one increment file and four files
            // for each of three waveforms, 13 in all.
            files.insert(files.end(),
                         {base + "_f.f32", base + "_i.i32", base + "_s.i16", base + "_c.c64"});
            EXPECT_EQ(generate(sx_make_sig_source_f(c.fs, w.first, c.f, c.a, c.ore), n),
                      sxtest::read_vector<float>(base + "_f.f32"));
            EXPECT_EQ(
                generate(sx_make_sig_source_i(c.fs, w.first, c.f, c.a, static_cast<int>(c.ore)), n),
                sxtest::read_vector<int>(base + "_i.i32"));
            EXPECT_EQ(
                generate(sx_make_sig_source_s(c.fs, w.first, c.f, c.a, static_cast<short>(c.ore)),
                         n),
                sxtest::read_vector<short>(base + "_s.i16"));
            EXPECT_EQ(
                generate(sx_make_sig_source_c(c.fs, w.first, c.f, c.a, sx_complex(c.ore, c.oim)),
                         n),
                sxtest::read_vector<sx_complex>(base + "_c.c64"));
        }
        for (const std::string& f : files)
            std::remove((sxtest::data_dir() + "/" + f).c_str());
    }
}
