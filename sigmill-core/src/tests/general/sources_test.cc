/*
 * Exercises the sequence sources, the 32k checker and the PN correlator, mostly inside running
 * flow graphs. run_source() drains a source into a vector, and table() builds the 2047 reference
 * words that the 32k tests index modulo 2047. The lock test skips the graph and passes chosen
 * words straight to the checker through feed(), which lets it look at the counters at exact
 * positions. Tests on the SequenceGraph fixture run once per scheduler name, passed through the
 * SX_SCHEDULER environment variable, which is set before the test body builds its graph.
 */
#include <sx_check_lfsr_32k_s.h>
#include <sx_glfsr_source.h>
#include <sx_head.h>
#include <sx_lfsr_32k_source_s.h>
#include <sx_pn_correlator_cc.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <sxi_lfsr_32k.h>

#include "block_in_graph.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Sources, the 32k check and the correlator in running graphs, each
// scheduler in its own test process.
class SequenceGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The last argument makes the value replace one already present in the environment.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Runs source, optional head and sink to completion and returns what the sink gathered. With limit
// 0 there is no head, so the source must end by itself; a repeating source needs a limit or the
// run would not end.
template <typename T>
std::vector<T> run_source(const sx_block_sptr& src, int max_items, unsigned long long limit = 0)
{
    auto tb = sx_make_top_block("source");
    auto sink = sx_make_vector_sink<T>(1);
    if (limit) {
        auto head = sx_make_head(sizeof(T), limit);
        tb->connect(src, 0, head, 0);
        tb->connect(head, 0, sink, 0);
    } else {
        tb->connect(src, 0, sink, 0);
    }
    // Zero or a negative value leaves the choice to the default of run().
    if (max_items > 0)
        tb->run(max_items);
    else
        tb->run();
    return sink->data();
}

std::vector<uint16_t> table()
{
    // Starts from a fresh register, so index 0 is the first word that a new 32k source delivers.
    std::vector<uint16_t> t;
    sxi_lfsr_32k l;
    for (int i = 0; i < 2047; i++)
        t.push_back(l.step16());
    return t;
}

// Feeds words to the check one call at a time.
void feed(sx_check_lfsr_32k_s& c, const std::vector<uint16_t>& w)
{
    std::vector<const void*> ins{w.data()};
    std::vector<void*> outs;
    // The check has no output, hence the empty outs. A failed ASSERT leaves this helper, not the
    // test that called it.
    ASSERT_EQ(int(w.size()), c.work(int(w.size()), ins, outs));
}

} // namespace

TEST_P(SequenceGraph, SourcesDeliverOnePeriodAndFinish)
{
    for (int max_items : sxtest::call_sizes()) {
        SCOPED_TRACE(max_items);
        // Arguments are degree, repeat, mask and seed. Mask 0 selects the table mask, 5 for degree
        // 3, and the period is 2^3 - 1 = 7 items.
        auto b = sx_make_glfsr_source_b(3, false, 0, 1);
        EXPECT_EQ(5, b->mask());
        EXPECT_EQ("glfsr_source_b", b->name());
        EXPECT_EQ((std::vector<unsigned char>{1, 1, 1, 0, 1, 0, 0}),
                  run_source<unsigned char>(b, max_items));
        // The float source sends 1 as +1 and 0 as -1.
        auto f = sx_make_glfsr_source_f(3, false, 0, 1);
        EXPECT_EQ((std::vector<float>{1, 1, 1, -1, 1, -1, -1}), run_source<float>(f, max_items));
        auto big = run_source<unsigned char>(sx_make_glfsr_source_b(12, false, 0, 77), max_items);
        EXPECT_EQ(4095u, big.size());
        // With repeat on, the head has to end the run: 30 items are four periods of 7 and two
        // more.
        auto rep = run_source<unsigned char>(sx_make_glfsr_source_b(3, true, 0, 1), max_items, 30);
        for (size_t i = 0; i < rep.size(); i++)
            ASSERT_EQ((std::vector<unsigned char>{1, 1, 1, 0, 1, 0, 0})[i % 7], rep[i]);
        // A zero seed gives nothing but zeros, sent as -1, yet the source still stops after 2^4 -
        // 1 = 15 items.
        auto zero = run_source<float>(sx_make_glfsr_source_f(4, false, 0, 0), max_items);
        EXPECT_EQ(std::vector<float>(15, -1.0f), zero);
        // 5000 words pass the wrap at 2047 twice. The comparison is made unsigned, because a word
        // such as 0xC055 is negative as a short.
        auto words = run_source<short>(sx_make_lfsr_32k_source_s(), max_items, 5000);
        const auto t = table();
        for (size_t i = 0; i < words.size(); i++)
            ASSERT_EQ(t[i % 2047], uint16_t(words[i])) << i;
    }
    EXPECT_EQ("glfsr_source_f", sx_make_glfsr_source_f(3, false, 0, 1)->name());
    EXPECT_EQ("lfsr_32k_source_s", sx_make_lfsr_32k_source_s()->name());
    // A nonzero mask is used as given instead of the table's.
    EXPECT_EQ(0x1234, sx_make_glfsr_source_b(20, false, 0x1234, 1)->mask());
    for (int bad : {0, 33}) {
        try {
            sx_make_glfsr_source_b(bad, false, 0, 1);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("sx_glfsr_source_b: degree must be between 1 and 32 inclusive", e.what());
        }
        try {
            sx_make_glfsr_source_f(bad, false, 0, 1);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("sx_glfsr_source_f: degree must be between 1 and 32 inclusive", e.what());
        }
    }
}

TEST(Check32k, LocksCountsAndLosesTheLock)
{
    const auto t = table();
    auto c = sx_make_check_lfsr_32k_s();
    EXPECT_EQ("sx_check_lfsr_32k", c->name());
    // Locking takes the first three table words. Once locked, those three are counted as right
    // too, so n = 3 gives 3 while n = 2 gives 0.
    for (int n : {1, 2, 3, 10, 32, 40}) {
        auto fresh = sx_make_check_lfsr_32k_s();
        feed(*fresh, std::vector<uint16_t>(t.begin(), t.begin() + n));
        if (n >= 3) {
            EXPECT_EQ(n, fresh->total_count());
            EXPECT_EQ(n, fresh->right_count());
            EXPECT_EQ(n, fresh->run_length());
            // Shifting a 32-bit 1 by 32 or more is undefined, so long inputs take the full mask.
            // For n = 10 the mask is 0x3ff: the ten newest results must all be set.
            const uint32_t low = n >= 32 ? 0xffffffffu : (1u << n) - 1;
            EXPECT_EQ(low, uint32_t(fresh->history()) & low) << n;
        } else {
            EXPECT_EQ(0, fresh->right_count());
        }
    }
    // One corrupted word: the run restarts, the lock holds.
    std::vector<uint16_t> w;
    for (int i = 0; i < 3000; i++)
        w.push_back(t[size_t(i % 2047)]);
    auto one = w;
    one[100] ^= 1;
    auto a = sx_make_check_lfsr_32k_s();
    // Stops on the corrupted word itself, index 100, to see the run length at 0 before correct
    // words raise it again.
    feed(*a, std::vector<uint16_t>(one.begin(), one.begin() + 101));
    EXPECT_EQ(0, a->run_length());
    feed(*a, std::vector<uint16_t>(one.begin() + 101, one.end()));
    EXPECT_EQ(3000, a->total_count());
    // 100 words before the bad one and 2899 after it.
    EXPECT_EQ(2999, a->right_count());
    EXPECT_EQ(3000 - 101, a->run_length());
    // Three corrupted words in a row: back to searching until words 0, 1, 2.
    auto three = w;
    three[500] ^= 1;
    three[501] ^= 2;
    three[502] ^= 4;
    auto b = sx_make_check_lfsr_32k_s();
    feed(*b, three);
    // The total goes on counting during the search, unlike the count of right words.
    EXPECT_EQ(3000, b->total_count());
    // Right before the drop: 500; then nothing until table word 0 at 2047,
    // then locked again from there on.
    EXPECT_EQ(500 + (3000 - 2047), b->right_count());
    // Words 2047 to 2999 make 953. Words 503 to 2046 are correct as well but earn nothing, as the
    // check is still waiting for word 0.
    EXPECT_EQ(3000 - 2047, b->run_length());
    // Starting in mid-table: no lock until the source wraps to word 0.
    auto mid = sx_make_check_lfsr_32k_s();
    std::vector<uint16_t> m(t.begin() + 700, t.end());
    feed(*mid, m);
    EXPECT_EQ(0, mid->right_count());
    feed(*mid, std::vector<uint16_t>(t.begin(), t.begin() + 5));
    EXPECT_EQ(5, mid->right_count());
    EXPECT_EQ(long(m.size()) + 5, mid->total_count());
}

TEST(PnCorrelator, PeaksOncePerPeriodAgainstAutocorrelation)
{
    auto src = sx_make_glfsr_source_f(5, true, 0, 1);
    // 31 * 93 = 2883 chips, that is 93 periods. The correlator gives one output for every 31
    // chips, so 93 outputs are expected below.
    std::vector<float> chips = run_source<float>(src, 0, 31 * 93);
    std::vector<float> period(chips.begin(), chips.begin() + 31);
    sxtest::write_vector("pn_seq.f32", period);
    sxtest::run_oracle("sequences.py", "autocorr pn_seq.f32 pn_r.f64");
    auto r = sxtest::read_vector<double>("pn_r.f64");
    std::vector<sx_complex> in;
    for (float c : chips)
        in.push_back(sx_complex(c, 0));
    auto pn = sx_make_pn_correlator_cc(5, 0, 1);
    EXPECT_EQ("pn_correlator_cc", pn->name());
    auto out = sxtest::run_in_graph<sx_complex>(pn, in, 0);
    ASSERT_EQ(93u, out.size());
    for (size_t n = 0; n < out.size(); n++) {
        // The lag moves by one chip per output, so the peak comes once in 31 outputs, at 30, 61
        // and 92, and the others show the off-peak level.
        const double expect = n % 31 == 30 ? r[0] : r[1];
        ASSERT_NEAR(expect, out[n].real(), 1e-6) << n;
        ASSERT_EQ(0.0f, out[n].imag());
    }
    EXPECT_NEAR(1.0, r[0], 1e-12);
    // For any nonzero lag the 31 products hold one more -1 than +1, so their sum is -1 before
    // division by the length.
    EXPECT_NEAR(-1.0 / 31, r[1], 1e-12);
    for (size_t k = 2; k < 31; k++)
        EXPECT_NEAR(r[1], r[k], 1e-12);

    // A window of all ones: the chip sum over the length.
    auto ones = sx_make_pn_correlator_cc(3, 0, 1);
    auto o =
        sxtest::run_in_graph<sx_complex>(ones, std::vector<sx_complex>(7, sx_complex(1, 0)), 0);
    ASSERT_EQ(1u, o.size());
    EXPECT_NEAR(1.0 / 7, o[0].real(), 1e-7); // four +1 chips and three -1 chips

    // These degrees are refused even with an explicit mask. 32 is valid for the mask table but not
    // for the correlator.
    for (int bad : {32, 40, -1}) {
        try {
            sx_make_pn_correlator_cc(bad, 0x5, 1);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("sx_pn_correlator_cc: degree must be between 1 and 31 inclusive",
                         e.what());
        }
    }
    try {
        sx_make_pn_correlator_cc(32, 0, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("sx_pn_correlator_cc: degree must be between 1 and 31 inclusive", e.what());
    }
    // Degree 0 with mask 0 fails in the mask lookup, so the message is the one from glfsr_mask().
    try {
        sx_make_pn_correlator_cc(0, 0, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("sxi_glfsr::glfsr_mask(): degree must be between 1 and 32 inclusive",
                     e.what());
    }
}

// The check's counters read from the application thread while a graph
// feeds it.
TEST_P(SequenceGraph, CheckCountersReadWhileTheGraphRuns)
{
    auto tb = sx_make_top_block("check");
    auto src = sx_make_lfsr_32k_source_s();
    // Ends the endless source after 300000 words, more than 146 passes through the table, so that
    // wait() can return.
    auto head = sx_make_head(sizeof(short), 300000);
    auto check = sx_make_check_lfsr_32k_s();
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, check, 0);
    std::atomic<bool> done(false);
    tb->start(100);
    std::thread app([&] {
        long last = 0;
        for (int k = 0; k < 100000 && !done.load(); k++) {
            const long total = check->total_count();
            // The reader may see any intermediate total, but it must not go backwards.
            EXPECT_GE(total, last);
            last = total;
            // The volatile target keeps the sum of the reads from being discarded.
            volatile long x = check->right_count() + check->run_length() + check->history();
            (void)x;
        }
    });
    // The flag is raised once the graph has finished, and the join must come before the locals
    // captured by reference go away. A std::thread destroyed while joinable would end the process.
    // After this the counters are final and can be compared exactly.
    tb->wait();
    done.store(true);
    app.join();
    EXPECT_EQ(300000, check->total_count());
    EXPECT_EQ(300000, check->right_count());
    EXPECT_EQ(300000, check->run_length());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, SequenceGraph, ::testing::Values("TPB", "STS"));
