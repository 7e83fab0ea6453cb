/*
 * Tests the complex and the float clock recovery block, which pick one interpolated symbol per
 * estimated symbol period and adjust that period (omega) and the fractional position (mu) as they
 * go. Several tests step a block through run_by_symbol, which keeps omega and mu after each symbol
 * so that the path of the loop can be checked along with its output. Input is either built in
 * place, where the right answer follows from the data, or made by an external script that
 * simulates a PSK link. The last test runs both blocks in a flowgraph and reads their state from a
 * second thread.
 */
#include <digital_clock_recovery_mm_cc.h>
#include <digital_clock_recovery_mm_ff.h>

#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_driver.h"

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

typedef sx_complex c;

// The script leaves its result in a file named after the tag, which is then read back, so
// run_oracle has to come first and tests that may run at the same time need different tags.
std::vector<sx_complex> psk_link(const std::string& tag, const std::string& args)
{
    sxtest::run_oracle("psk_link.py", tag + " " + args);
    return sxtest::read_vector<sx_complex>(tag + ".samples");
}

// The float block is fed the real axis of a link alone, so this is used for M=2, where the symbols
// lie on that axis.
std::vector<float> real_parts(const std::vector<sx_complex>& x)
{
    std::vector<float> r(x.size());
    for (size_t i = 0; i < x.size(); i++)
        r[i] = x[i].real();
    return r;
}

// omega[k] and mu[k] are the loop state right after symbol out[k] was made, so the three vectors
// have the same length.
template <typename B, typename T> struct mm_run {
    std::vector<T> out;
    std::vector<float> omega, mu;
};

// Feeds the input in pieces of `piece` items, asking for one symbol per call,
// and records omega and mu after every symbol.
template <typename B, typename T>
mm_run<B, T> run_by_symbol(const std::shared_ptr<B>& b, const std::vector<T>& in, size_t piece)
{
    mm_run<B, T> r;
    sxtest::block_driver<T, T> drv(b, 1, 1 << 20);
    size_t pushed = 0;
    // A block that went on making symbols without using up its input would never end this loop;
    // the count stops it after a million calls.
    for (int guard = 0; guard < 1000000; guard++) {
        // At most one piece is added before each call, so with small pieces the block often lacks
        // the input for a symbol and has to resume where it stopped.
        if (pushed < in.size()) {
            size_t n = std::min(piece, in.size() - pushed);
            drv.push(std::vector<T>(in.begin() + long(pushed), in.begin() + long(pushed + n)));
            pushed += n;
        }
        const uint64_t before = b->nitems_read(0);
        int made = drv.call(1, false);
        EXPECT_GE(made, 0);
        if (made == 1) {
            r.omega.push_back(b->omega());
            r.mu.push_back(b->mu());
        }
        // A call without a symbol is not yet the end: the block may have consumed items on the way
        // to the next symbol, or more input may be due. The run ends when a call makes nothing,
        // consumes nothing and all input has been pushed.
        if (made == 0 && b->nitems_read(0) == before && pushed == in.size())
            break;
    }
    r.out = drv.pull();
    return r;
}

} // namespace

TEST(ClockRecoveryMm, ConstructionChecksAndSettings)
{
    using OR = std::out_of_range;
    EXPECT_EQ(sxtest::error_text<OR>(
                  [] { digital_make_clock_recovery_mm_cc(0, 0.1f, 0.5f, 0.1f, 0.01f); }),
              "clock rate must be > 0");
    // Both the rate and the first gain are negative here; the message shows that the rate is
    // checked before the gains.
    EXPECT_EQ(sxtest::error_text<OR>(
                  [] { digital_make_clock_recovery_mm_ff(-1, -0.1f, 0.5f, 0.1f, 0.01f); }),
              "clock rate must be > 0");
    EXPECT_EQ(sxtest::error_text<OR>(
                  [] { digital_make_clock_recovery_mm_cc(4, 0.1f, 0.5f, -0.01f, 0.01f); }),
              "Gains must be non-negative");
    EXPECT_EQ(sxtest::error_text<OR>(
                  [] { digital_make_clock_recovery_mm_ff(4, -0.1f, 0.5f, 0.1f, 0.01f); }),
              "Gains must be non-negative");
    // Less than one sample per symbol is still a positive rate and is accepted.
    EXPECT_EQ(digital_make_clock_recovery_mm_ff(0.5f, 0.1f, 0.5f, 0.1f, 0.01f)->omega(), 0.5f);
    auto cc = digital_make_clock_recovery_mm_cc(4, 0.1f, 0.5f, 0.1f, 0.01f);
    auto ff = digital_make_clock_recovery_mm_ff(4, 0.1f, 0.5f, 0.1f, 0.01f);
    EXPECT_EQ(cc->name(), "clock_recovery_mm_cc");
    EXPECT_EQ(ff->name(), "clock_recovery_mm_ff");
    // One symbol comes out for every omega items, hence 1/4.
    EXPECT_DOUBLE_EQ(cc->relative_rate(), 0.25);
    EXPECT_DOUBLE_EQ(ff->relative_rate(), 0.25);
    EXPECT_EQ(cc->history(), 3u);
    EXPECT_EQ(ff->history(), 1u);
    std::vector<int> req(1);
    cc->forecast(10, req);
    // Ten symbols at omega 4 take 40 items. The rest is a margin on top: 24 items for the complex
    // block, 8 for the float one.
    EXPECT_EQ(req[0], 40 + 8 + 16);
    ff->forecast(10, req);
    EXPECT_EQ(req[0], 48);

    struct S {
        sx_complex in, want;
    } slices[] = {
        {c(-0.3f, 0.2f), c(0, 1)}, {c(0, 0), c(0, 0)}, {c(2, -1), c(1, 0)}, {c(0.1f, 5), c(1, 1)}};
    // A component becomes 1 only when it is above zero, so -0.3+0.2j gives 0+1j and a zero
    // component gives 0.
    for (const S& s : slices)
        EXPECT_EQ(digital_clock_recovery_mm_cc::slicer_0deg(s.in), s.want) << s.in;
}

TEST(ClockRecoveryMm, EqualSamplesGiveNoError)
{
    // A constant input interpolates to the same value every symbol: after
    // the first symbol (which follows the last sample 0) the error is 0 and
    // omega stays put; the float block slices 0 as +1, so an all-zero input
    // never moves it.
    for (float v : {0.0f, 0.7f}) {
        auto ff = digital_make_clock_recovery_mm_ff(4, 0.01f, 0.5f, 0.1f, 0.01f);
        mm_run<digital_clock_recovery_mm_ff, float> r =
            run_by_symbol(ff, std::vector<float>(200, v), 200);
        ASSERT_GT(r.omega.size(), 10u);
        // The reference is symbol 0 and not the nominal 4, because with v = 0.7 the first error is
        // not zero and may already have moved omega.
        for (size_t k = 1; k < r.omega.size(); k++)
            EXPECT_EQ(r.omega[k], r.omega[0]) << k;
        if (v == 0.0f) {
            EXPECT_EQ(r.omega[0], 4.0f);
        }
    }
    auto cc = digital_make_clock_recovery_mm_cc(4, 0.01f, 0.5f, 0.1f, 0.01f);
    mm_run<digital_clock_recovery_mm_cc, sx_complex> r =
        run_by_symbol(cc, std::vector<sx_complex>(300, c(0.5f, -0.5f)), 300);
    ASSERT_GT(r.omega.size(), 10u);
    // The complex loop gets three symbols before omega has to hold still, against one for the
    // float loop.
    for (size_t k = 3; k < r.omega.size(); k++)
        EXPECT_EQ(r.omega[k], r.omega[2]) << k;
}

TEST(ClockRecoveryMm, OmegaAndMuStayInRangeOnAdversarialInput)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-50, 50);
    std::vector<sx_complex> x(6000);
    // Runs of three samples alternate: i = 0 to 2 swing between -1e6 and 1e6 on the real axis, i =
    // 3 to 5 are random with parts between -50 and 50. The fixed seed gives each run the same
    // values.
    for (size_t i = 0; i < x.size(); i++)
        x[i] = (i / 3) % 2 ? c(u(rng), u(rng)) : c(1e6f * (i % 2 ? 1 : -1), 0);
    for (float rel : {0.0f, 0.005f, 0.3f}) {
        auto cc = digital_make_clock_recovery_mm_cc(3.3f, 0.4f, 0.9f, 0.6f, rel);
        auto ff = digital_make_clock_recovery_mm_ff(3.3f, 0.4f, 0.9f, 0.6f, rel);
        // The checks below allow omega an absolute distance rel from the centre, not a fraction of
        // it: with rel = 0.3 they demand 3.0 to 3.6, although lo and hi are 2.31 and 4.29. These
        // two serve only to find the centre.
        const float lo = float(3.3 * (1.0 - rel)), hi = float(3.3 * (1.0 + rel));
        const float centre = 0.5f * (lo + hi);
        auto rc = run_by_symbol(cc, x, 97);
        // The float block's error is not limited: a gentler input keeps its
        // steps short enough to make many symbols.
        std::vector<float> xf(x.size());
        // Positive samples are folded into the range from 0 to below 3 and the others become -1.5,
        // which bounds the size but keeps the sign changes.
        for (size_t i = 0; i < xf.size(); i++)
            xf[i] = x[i].real() > 0 ? std::fmod(x[i].real(), 3.0f) : -1.5f;
        auto rf = run_by_symbol(ff, xf, 97);
        ASSERT_GT(rc.omega.size(), 100u);
        ASSERT_GT(rf.omega.size(), 100u);
        for (auto* r : {&rc.omega, &rf.omega})
            for (float w : *r) {
                ASSERT_GE(w, centre - rel - 1e-5f);
                ASSERT_LE(w, centre + rel + 1e-5f);
            }
        for (auto* r : {&rc.mu, &rf.mu})
            for (float m : *r) {
                // Both ends are included, so a fraction that rounds up to 1 in float still passes.
                ASSERT_GE(m, 0.0f);
                ASSERT_LE(m, 1.0f);
            }
    }
}

TEST(ClockRecoveryMm, LongStepsAreCarriedIntoTheNextCall)
{
    // omega 40 moves 40 items per symbol, more than the margin each call
    // keeps: the step's excess must be skipped in the next call, so the
    // symbols do not depend on how the input arrives.
    std::vector<sx_complex> x(4000);
    std::vector<float> xf(x.size());
    // Each sample holds its own index, so an output tells at which item it was interpolated. 4000
    // items at 40 per symbol make about 100 symbols.
    for (size_t i = 0; i < x.size(); i++) {
        x[i] = c(float(i), -float(i));
        xf[i] = float(i);
    }
    // Both gains are 0, so omega stays 40 and mu stays 0.25 whatever the timing errors are.
    auto whole = run_by_symbol(digital_make_clock_recovery_mm_cc(40, 0, 0.25f, 0, 0), x, x.size());
    testing::internal::CaptureStderr();
    // Pieces of 30 items are shorter than a step of 40, so steps end past the input at hand. The
    // block reports this on stderr, which is captured around this run to look for the message.
    auto split = run_by_symbol(digital_make_clock_recovery_mm_cc(40, 0, 0.25f, 0, 0), x, 30);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sx_clock_recovery_mm_cc: ii > ninput_items[0] ("), std::string::npos);
    ASSERT_GT(split.out.size(), 90u);
    // The split run may end with fewer symbols, so only those it made are compared, and they must
    // be exactly equal.
    ASSERT_LE(split.out.size(), whole.out.size());
    for (size_t k = 0; k < split.out.size(); k++)
        ASSERT_EQ(split.out[k], whole.out[k]) << k;
    // Symbols are 40 items apart (constant omega and mu); the first sits at
    // item 1.25 (the window starts two items of history early).
    EXPECT_NEAR(split.out[0].real(), 1.25f, 0.05f);
    for (size_t k = 1; k < split.out.size(); k++)
        EXPECT_NEAR(split.out[k].real() - split.out[k - 1].real(), 40.0f, 0.05f) << k;

    // The float block has to carry the excess in the same way and is held against its own unsplit
    // run.
    auto wf = run_by_symbol(digital_make_clock_recovery_mm_ff(40, 0, 0.25f, 0, 0), xf, xf.size());
    auto sf = run_by_symbol(digital_make_clock_recovery_mm_ff(40, 0, 0.25f, 0, 0), xf, 30);
    ASSERT_GT(sf.out.size(), 90u);
    for (size_t k = 0; k < sf.out.size(); k++)
        ASSERT_EQ(sf.out[k], wf.out[k]) << k;
}

TEST(ClockRecoveryMm, ErrorLimitDependsOnTheOutputsConnected)
{
    // Large swings give timing errors beyond 1: with the error output
    // connected they are limited to 4.
    std::vector<sx_complex> x = psk_link("mmlim", "M=4 nsym=600 delay=0.3");
    for (auto& v : x)
        v *= 5.0f;
    // Settings and input are the same for both blocks and only the number of connected outputs
    // differs, so nothing else can explain a different omega at the end.
    auto one = digital_make_clock_recovery_mm_cc(4, 0.01f, 0.5f, 0.05f, 0.05f);
    auto two = digital_make_clock_recovery_mm_cc(4, 0.01f, 0.5f, 0.05f, 0.05f);
    sxtest::block_driver<sx_complex, sx_complex> d1(one, 1, 1 << 14);
    sxtest::block_driver<sx_complex, float> d2(two, 2, 1 << 14);
    d1.push(x);
    d2.push(x);
    int n1 = d1.call(500), n2 = d2.call(500);
    ASSERT_EQ(n1, 500);
    ASSERT_EQ(n2, 500);
    std::vector<float> errors = d2.pull(1);
    float biggest = 0;
    for (float e : errors) {
        EXPECT_LE(std::fabs(e), 4.0f);
        biggest = std::max(biggest, std::fabs(e));
    }
    // An error above 1 shows that the swings really were large; if all were small, the bound of 4
    // above would pass without being put to use.
    EXPECT_GT(biggest, 1.0f);
    EXPECT_NE(one->omega(), two->omega());
}

TEST(ClockRecoveryMm, SettlesOnRaisedCosinePskWithClockError)
{
    struct Case {
        int M;
        bool real;
    } cases[] = {{2, true}, {2, false}, {4, false}};
    // 4.004 lies within the 4 +- 0.005 that the last argument of the blocks below allows, so the
    // loop is able to reach it.
    const double true_omega = 4.0 * 1.001;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.M) + (k.real ? " ff" : " cc"));
        const std::string tag = "mmlink" + std::to_string(k.M);
        std::vector<sx_complex> x =
            psk_link(tag, "M=" + std::to_string(k.M) +
                              " nsym=6000 clock=0.001 delay=0.37 seed=" + std::to_string(k.M));
        std::vector<sx_complex> y;
        std::vector<float> omegas;
        if (k.real) {
            auto b =
                digital_make_clock_recovery_mm_ff(4, 0.25f * 0.01f * 0.01f, 0.5f, 0.01f, 0.005f);
            auto r = run_by_symbol(b, real_parts(x), 4096);
            for (float v : r.out)
                y.push_back(c(v, 0));
            omegas = r.omega;
        } else {
            auto b =
                digital_make_clock_recovery_mm_cc(4, 0.25f * 0.01f * 0.01f, 0.5f, 0.01f, 0.005f);
            auto r = run_by_symbol(b, x, 4096);
            y = r.out;
            omegas = r.omega;
        }
        ASSERT_GT(y.size(), 5000u);
        double mean = 0;
        // Only the second half is averaged, which leaves out the time the loop takes to settle.
        size_t from = omegas.size() / 2;
        for (size_t i = from; i < omegas.size(); i++)
            mean += omegas[i];
        mean /= double(omegas.size() - from);
        // The accepted range is 4.0025 to 4.0055, so a loop that stays at the nominal 4 fails.
        EXPECT_NEAR(mean, true_omega, 0.0015);
        // After settling the symbols sit on the points: |y| near 1 and, for
        // BPSK, on the real axis.
        for (size_t i = y.size() / 2; i < y.size(); i++) {
            ASSERT_NEAR(std::abs(y[i]), 1.0f, 0.25f) << i;
            if (k.M == 2) {
                ASSERT_NEAR(std::fabs(y[i].real()), 1.0f, 0.25f) << i;
            }
        }
    }
}

namespace {

class ClockRecoveryMmGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable has to be set before the test body builds and starts its graph. It is removed
    // afterwards so that the choice does not carry over into later tests.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

} // namespace

// mu() and omega() read from another thread while the graph runs give
// values of the loop as some work call left them: omega within its bounds
// and mu a fraction of a sample. ThreadSanitizer sees a read that races
// with work's updates.
TEST_P(ClockRecoveryMmGraph, StateReadFromAnotherThreadWhileRunning)
{
    // The scheduler's name is part of the tag, so the two instances do not write the same file.
    const std::string tag = std::string("mmread") + GetParam();
    std::vector<sx_complex> x = psk_link(tag, "M=2 nsym=20000 clock=0.001 delay=0.37 seed=5");
    auto cc = digital_make_clock_recovery_mm_cc(4, 0.25f * 0.01f * 0.01f, 0.5f, 0.01f, 0.005f);
    auto ff = digital_make_clock_recovery_mm_ff(4, 0.25f * 0.01f * 0.01f, 0.5f, 0.01f, 0.005f);
    auto tb = sx_make_top_block("mmread");
    tb->connect(sx_make_vector_source_c(x, false, 1), 0, cc, 0);
    tb->connect(cc, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->connect(sx_make_vector_source_f(real_parts(x), false, 1), 0, ff, 0);
    tb->connect(ff, 0, sx_make_null_sink(sizeof(float)), 0);
    std::atomic<bool> done{false};
    tb->start(256);
    std::thread app([&] {
        while (!done.load()) {
            // The limit is 0.005; the further 0.0001 leaves room for float rounding.
            for (float omega : {cc->omega(), ff->omega()})
                EXPECT_TRUE(omega >= 4 - 0.0051f && omega <= 4 + 0.0051f) << omega;
            for (float mu : {cc->mu(), ff->mu()})
                EXPECT_TRUE(mu >= 0 && mu < 1) << mu;
            std::this_thread::yield();
        }
    });
    // The order matters: the graph has to finish first, then done has to be set, as the reader
    // loops until it sees it, and join has to come before the locals that the reader uses by
    // reference go away.
    tb->wait();
    done = true;
    app.join();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ClockRecoveryMmGraph, ::testing::Values("TPB", "STS"));
