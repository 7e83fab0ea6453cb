// Every block of the module in running graphs: the output must not depend
// on the scheduler or on how the work is split into calls.

#include <trellis_constellation_metrics_cf.h>
#include <trellis_encoder.h>
#include <trellis_metrics.h>
#include <trellis_pccc_encoder.h>
#include <trellis_permutation.h>
#include <trellis_sccc_encoder.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

using V = std::vector<int>;

namespace {
// Runs each test under the scheduler named by the parameter. The name is in the environment before
// the test body builds a graph and is taken out afterwards, so it does not reach later tests.
class TrellisGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// 1 is the tightest limit, 7 divides neither the 15-item nor the 40-item blocks below, and 100000
// is more than a graph compared this way puts out.
const int max_items[] = {1, 7, 100000};

template <typename T> std::vector<T> random_symbols(size_t n, int I, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& x : v)
        x = static_cast<T>(rng() % I);
    return v;
}

// Runs src -> block -> sink for each max_noutput_items and checks that all
// runs give the same output, which is returned.
template <typename Src, typename Sink, typename Make>
auto same_for_every_split(Src make_src, Sink make_sink, Make make_block)
{
    // The type is taken from the sink without running the expression. data() has to return by
    // value, since a reference could not be declared without an initialiser.
    decltype(make_sink()->data()) first;
    for (int max : max_items) {
        SCOPED_TRACE(max);
        // Graph and blocks are built anew for each limit, because an encoder keeps its state
        // between calls and a second run with the same one could start elsewhere.
        auto tb = sx_make_top_block("trellis");
        auto src = make_src();
        auto block = make_block();
        auto sink = make_sink();
        tb->connect(src, 0, block, 0);
        tb->connect(block, 0, sink, 0);
        tb->run(max);
        if (max == max_items[0])
            first = sink->data();
        else
            EXPECT_EQ(sink->data(), first);
    }
    return first;
}
} // namespace

TEST_P(TrellisGraph, EncodersAndPermutation)
{
    const fsm code(1, 2, V{7, 5});
    const std::vector<unsigned char> bits = random_symbols<unsigned char>(4000, 2, 1);
    auto src = [&] { return sx_make_vector_source_b(bits, false, 1); };
    auto enc = same_for_every_split(
        src, [] { return sx_make_vector_sink_s(1); },
        [&] { return trellis_make_encoder_bs(code, 0); });
    // One continuous path from state 0.
    int st = 0;
    for (size_t j = 0; j < bits.size(); j++) {
        ASSERT_EQ(enc[j], code.OS()[st * 2 + bits[j]]);
        st = code.NS()[st * 2 + bits[j]];
    }
    ASSERT_EQ(enc.size(), bits.size());

    const V table{4, 0, 3, 1, 2};
    auto perm = same_for_every_split(
        src, [] { return sx_make_vector_sink_b(1); },
        [&] { return trellis_make_permutation(5, table, 3, 1); });
    // The last 10 of the 4000 items do not fill a block of 5 * 3 and do not come out: 4000 / 15 *
    // 15 = 3990.
    ASSERT_EQ(perm.size(), bits.size() / 15 * 15);
    // The index adds block start, chosen group and place in the group. Output 20 is in block 1,
    // group 1, place 2, and comes from 15 + table[1] * 3 + 2 = 17.
    for (size_t j = 0; j < perm.size(); j++)
        ASSERT_EQ(perm[j], bits[j / 15 * 15 + table[j % 15 / 3] * 3 + j % 3]);

    const interleaver inter(40, 3);
    // big takes four inputs, as many as code has outputs, while isi takes the bits themselves.
    const fsm isi(2, 3), big(4, 2);
    auto pccc = same_for_every_split(
        src, [] { return sx_make_vector_sink_i(1); },
        [&] { return trellis_make_pccc_encoder_bi(code, 0, isi, 0, inter, 40); });
    auto sccc = same_for_every_split(
        src, [] { return sx_make_vector_sink_b(1); },
        [&] { return trellis_make_sccc_encoder_bb(code, 0, big, 0, inter, 40); });
    // 4000 items are exactly 100 blocks of 40, so nothing is left over.
    EXPECT_EQ(pccc.size(), 4000u);
    EXPECT_EQ(sccc.size(), 4000u);
}

TEST_P(TrellisGraph, MetricsBlocks)
{
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.f, 1.f);
    std::vector<float> f(3000);
    std::vector<sx_complex> c(3000);
    std::vector<short> s(3000);
    for (size_t i = 0; i < f.size(); i++) {
        f[i] = g(rng);
        // A braced list is evaluated from left to right, so the two draws come in a fixed order.
        c[i] = {g(rng), g(rng)};
        s[i] = static_cast<short>(1000 * g(rng));
    }
    auto mf =
        same_for_every_split([&] { return sx_make_vector_source_f(f, false, 1); },
                             [] { return sx_make_vector_sink_f(1); },
                             [] {
                                 return trellis_make_metrics_f(4, 2, {-1, -1, -1, 1, 1, -1, 1, 1},
                                                               TRELLIS_METRIC_EUCLIDEAN);
                             });
    // Each step takes 2 floats and gives 4 metrics: 3000 / 2 * 4 = 6000.
    ASSERT_EQ(mf.size(), 6000u);
    std::vector<float> want(4);
    // The last step starts at item 2998. The comparison below has no tolerance, so the block must
    // give exactly the values of calc_metric.
    calc_metric(4, 2, std::vector<float>{-1, -1, -1, 1, 1, -1, 1, 1}, &f[2998], want.data(),
                TRELLIS_METRIC_EUCLIDEAN);
    EXPECT_EQ(std::vector<float>(mf.end() - 4, mf.end()), want);

    auto mc = same_for_every_split([&] { return sx_make_vector_source_c(c, false, 1); },
                                   [] { return sx_make_vector_sink_f(1); },
                                   [] {
                                       return trellis_make_metrics_c(
                                           2, 3, {{1, 0}, {1, 0}, {0, 1}, {0, 1}, {-1, 0}, {0, -1}},
                                           TRELLIS_METRIC_HARD_SYMBOL);
                                   });
    // Three complex items make one step of two metrics: 3000 / 3 * 2 = 2000.
    EXPECT_EQ(mc.size(), 2000u);
    auto ms = same_for_every_split(
        [&] { return sx_make_vector_source_s(s, false, 1); },
        [] { return sx_make_vector_sink_f(1); },
        [] {
            return trellis_make_metrics_s(3, 1, {-1000, 0, 1000}, TRELLIS_METRIC_EUCLIDEAN);
        });
    EXPECT_EQ(ms.size(), 9000u);
    auto cm =
        same_for_every_split([&] { return sx_make_vector_source_c(c, false, 1); },
                             [] { return sx_make_vector_sink_f(1); },
                             [] {
                                 return trellis_make_constellation_metrics_cf(
                                     digital_make_constellation_qpsk(), TRELLIS_METRIC_EUCLIDEAN);
                             });
    // QPSK has four points, so each sample gives four metrics.
    EXPECT_EQ(cm.size(), 12000u);
}

TEST_P(TrellisGraph, UnequalStreamCountsAreRefused)
{
    auto tb = sx_make_top_block("trellis");
    auto a = sx_make_vector_source_b({0, 1}, false, 1);
    auto b = sx_make_vector_source_b({0, 1}, false, 1);
    auto enc = trellis_make_encoder_bb(fsm(1, 2, V{7, 5}), 0);
    tb->connect(a, 0, enc, 0);
    tb->connect(b, 0, enc, 1);
    tb->connect(enc, 0, sx_make_vector_sink_b(1), 0);
    // The connect calls stand outside the check, so the refusal has to come from run.
    EXPECT_ANY_THROW(tb->run());
}

// A table set while the graph runs arrives whole: every step of O metrics
// comes from one table {t, t, t}, so its three metrics are equal.
TEST_P(TrellisGraph, TableSetWhileRunningArrivesWhole)
{
    // With zero input the metrics depend on the table alone, so a step that mixed two tables would
    // show unequal neighbours.
    const std::vector<float> zeros(200000, 0.f);
    // Repeated while the setting thread got no turn during a run.
    std::set<float> seen;
    // Two different metrics in one run show that a new table came in while it was going on. After
    // 10 attempts the test gives up.
    for (int attempt = 0; attempt < 10 && seen.size() < 2; attempt++) {
        auto tb = sx_make_top_block("live");
        auto src = sx_make_vector_source_f(zeros, false, 1);
        auto m = trellis_make_metrics_f(3, 1, {0, 0, 0}, TRELLIS_METRIC_EUCLIDEAN);
        auto sink = sx_make_vector_sink_f(1);
        tb->connect(src, 0, m, 0);
        tb->connect(m, 0, sink, 0);
        std::atomic<bool> done{false};
        std::thread setter([&] {
            // t cycles through 1 to 50 and does not return to 0, the value in the table the block
            // starts with.
            for (int t = 1; !done.load(); t = t % 50 + 1)
                m->set_TABLE({float(t), float(t), float(t)});
        });
        // The small limit splits the run into many calls, which gives a new table many points at
        // which to come in.
        tb->run(7);
        // The setter loops until done is set, so join would wait forever without this. The join
        // comes before the assertions because a failing one leaves the function, and destroying a
        // thread that was not joined ends the program.
        done = true;
        setter.join();
        const std::vector<float> out = sink->data();
        ASSERT_EQ(out.size(), 600000u);
        seen.clear();
        for (size_t j = 0; j < out.size(); j += 3) {
            ASSERT_EQ(out[j], out[j + 1]) << j;
            ASSERT_EQ(out[j], out[j + 2]) << j;
            seen.insert(out[j]);
        }
    }
    // Without this check the test would also pass if no new table ever arrived.
    EXPECT_GE(seen.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, TrellisGraph, ::testing::Values("TPB", "STS"));
