// Noisy coded streams decoded in running graphs: the output must not depend
// on the scheduler or on how the work is split, and the live setters must
// hand over whole values.

#include <trellis_concatenated_decoder.h>
#include <trellis_encoder.h>
#include <trellis_metrics.h>
#include <trellis_siso.h>
#include <trellis_viterbi.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

using V = std::vector<int>;
using F = std::vector<float>;

namespace {
// The scheduler is chosen through the environment, so SetUp has to set the variable before the
// test body creates its top block. TearDown removes it so that later tests do not inherit the
// choice.
class DecoderGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

const F bpsk2 = {-1, -1, -1, 1, 1, -1, 1, 1}; // 2 values per symbol of 2 bits

// The G = 7, 5 code over BPSK with noise: K*blocks steps of 2 samples.
F noisy_code(const fsm& f, int steps, const V& bits, float sigma)
{
    std::mt19937 rng(6);
    std::normal_distribution<float> g(0.f, sigma);
    F rx;
    int s = 0;
    // The index s * 2 assumes a machine with two inputs. The output is read before s moves on, and
    // s runs through from block to block without a reset.
    for (int k = 0; k < steps; k++) {
        const int o = f.OS()[s * 2 + bits[k]];
        s = f.NS()[s * 2 + bits[k]];
        rx.push_back(bpsk2[o * 2] + g(rng));
        rx.push_back(bpsk2[o * 2 + 1] + g(rng));
    }
    return rx;
}

template <typename Make>
std::vector<unsigned char> decode_in_graph(const F& rx, int max, Make make_chain)
{
    auto tb = sx_make_top_block("decode");
    auto src = sx_make_vector_source_f(rx, false, 1);
    auto sink = sx_make_vector_sink_b(1);
    make_chain(tb, src, sink);
    tb->run(max);
    return sink->data();
}
} // namespace

TEST_P(DecoderGraph, NoisyStreamsDecodeIdenticallyForEverySplit)
{
    const fsm f(1, 2, V{7, 5});
    // Forty blocks of 50 steps: 2000 bits and, at 2 samples each, 4000 samples.
    const int K = 50, steps = 40 * K;
    std::mt19937 rng(1);
    V bits(steps);
    for (int& b : bits)
        b = rng() % 2;
    const F rx = noisy_code(f, steps, bits, 0.7f);
    const interleaver inter(K, 2);

    struct chain {
        const char* name;
        std::function<void(sx_top_block_sptr, sx_basic_block_sptr, sx_basic_block_sptr)> make;
    } chains[] = {
        {"metrics + viterbi",
         [&](sx_top_block_sptr tb, sx_basic_block_sptr src, sx_basic_block_sptr sink) {
             auto m = trellis_make_metrics_f(4, 2, bpsk2, TRELLIS_METRIC_EUCLIDEAN);
             auto v = trellis_make_viterbi_b(f, K, 0, -1);
             tb->connect(src, 0, m, 0);
             tb->connect(m, 0, v, 0);
             tb->connect(v, 0, sink, 0);
         }},
        {"viterbi combined",
         [&](sx_top_block_sptr tb, sx_basic_block_sptr src, sx_basic_block_sptr sink) {
             auto v =
                 trellis_make_viterbi_combined_fb(f, K, 0, -1, 2, bpsk2, TRELLIS_METRIC_EUCLIDEAN);
             tb->connect(src, 0, v, 0);
             tb->connect(v, 0, sink, 0);
         }},
        {"metrics + siso (priors from a second metrics block)",
         [&](sx_top_block_sptr tb, sx_basic_block_sptr src, sx_basic_block_sptr sink) {
             // Input priors of 0: a metrics block whose table is all zeros.
             auto zero = trellis_make_metrics_f(2, 2, F(4, 0.f), TRELLIS_METRIC_EUCLIDEAN);
             auto m = trellis_make_metrics_f(4, 2, bpsk2, TRELLIS_METRIC_EUCLIDEAN);
             auto s = trellis_make_siso_f(f, K, 0, -1, true, false, TRELLIS_SUM_PRODUCT);
             // A machine with one state whose output equals its input: each step is decided alone,
             // and the smaller of the two posteriors gives the bit.
             auto v = trellis_make_viterbi_b(fsm(2, 1, 2, V{0, 0}, V{0, 1}), K, -1, -1);
             // Both metrics blocks read the same samples, 2 per step, so the two SISO inputs
             // advance together. Against an all-zero table both input values get the same metric
             // at a step, which favours neither.
             tb->connect(src, 0, zero, 0);
             tb->connect(src, 0, m, 0);
             tb->connect(zero, 0, s, 0);
             tb->connect(m, 0, s, 1);
             tb->connect(s, 0, v, 0); // hard decisions of the posteriors
             tb->connect(v, 0, sink, 0);
         }},
        {"pccc decoder combined",
         [&](sx_top_block_sptr tb, sx_basic_block_sptr src, sx_basic_block_sptr sink) {
             // The second machine has one state and one output, so it adds no information and
             // there are just 4 * 1 output pairs. That is why the 8 entries of bpsk2 fit and the
             // plain coded stream can be fed in.
             auto d = trellis_make_pccc_decoder_combined_fb(
                 f, 0, -1, fsm(2, 1, 1, V{0, 0}, V{0, 0}), 0, -1, inter, K, 2, TRELLIS_MIN_SUM, 2,
                 bpsk2, TRELLIS_METRIC_EUCLIDEAN, 1.f);
             tb->connect(src, 0, d, 0);
             tb->connect(d, 0, sink, 0);
         }},
    };
    for (const chain& c : chains) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> first;
        // Limits of 1 and 7 lie below the block length of 50, and 100000 lies above the whole
        // stream. The output for 1 is the reference for the other two.
        for (int max : {1, 7, 100000}) {
            SCOPED_TRACE(max);
            auto out = decode_in_graph(rx, max, c.make);
            ASSERT_EQ(out.size(), size_t(steps));
            if (max == 1)
                first = out;
            else
                EXPECT_EQ(out, first);
        }
        int errors = 0;
        for (int k = 0; k < steps; k++)
            errors += first[k] != bits[k];
        // Fewer than 40 wrong bits in 2000 are accepted. The margin covers the noise and blocks
        // that begin in another state than the 0 given to the decoders.
        EXPECT_LT(errors, steps / 50);
    }
}

// A table or a scaling set while the graph runs: every block of K steps is
// decoded with one whole value. The two tables are mirror images, so each
// block decodes either to the bits or to what the mirrored table gives.
TEST_P(DecoderGraph, LiveSettersHandOverWholeValues)
{
    const fsm f(1, 2, V{7, 5});
    const int K = 40, steps = 500 * K;
    std::mt19937 rng(2);
    V bits(steps);
    for (int& b : bits)
        b = rng() % 2;
    const F rx = noisy_code(f, steps, bits, 0.3f);
    // Negating every entry swaps symbol 0 with 3 and 1 with 2, so a decoded block can show which
    // table was used.
    F mirror(bpsk2.size());
    for (size_t i = 0; i < mirror.size(); i++)
        mirror[i] = -bpsk2[i];
    // Reference decodes of every block with each table.
    auto reference = [&](const F& table) {
        std::vector<unsigned char> out(steps);
        // Uses the same start state and free end as the block in the graph. Block 3 reads from
        // sample 3 * 40 * 2 = 240 and writes from bit 120.
        for (int b = 0; b < steps / K; b++)
            viterbi_algorithm_combined(f.I(), f.S(), f.O(), f.NS(), f.OS(), f.PS(), f.PI(), K, 0,
                                       -1, 2, table, TRELLIS_METRIC_EUCLIDEAN, &rx[b * K * 2],
                                       &out[b * K]);
        return out;
    };
    const auto with_a = reference(bpsk2), with_b = reference(mirror);

    // Repeated while the setting thread got no turn during a run.
    int mirrored = 0;
    for (int attempt = 0; attempt < 10 && mirrored == 0; attempt++) {
        auto tb = sx_make_top_block("live");
        auto src = sx_make_vector_source_f(rx, false, 1);
        auto v = trellis_make_viterbi_combined_fb(f, K, 0, -1, 2, bpsk2, TRELLIS_METRIC_EUCLIDEAN);
        auto d = trellis_make_pccc_decoder_combined_fb(f, 0, -1, fsm(2, 1, 1, V{0, 0}, V{0, 0}), 0,
                                                       -1, interleaver(K, 3), K, 1, TRELLIS_MIN_SUM,
                                                       2, bpsk2, TRELLIS_METRIC_EUCLIDEAN, 1.f);
        auto vs = sx_make_vector_sink_b(1);
        auto ds = sx_make_vector_sink_b(1);
        tb->connect(src, 0, v, 0);
        tb->connect(v, 0, vs, 0);
        tb->connect(src, 0, d, 0);
        tb->connect(d, 0, ds, 0);
        std::atomic<bool> done{false};
        std::thread setter([&] {
            for (int t = 0; !done.load(); t++) {
                v->set_TABLE(t % 2 ? mirror : bpsk2);
                d->set_scaling(0.5f + static_cast<float>(t % 7)); // min-sum: any positive scale
            }
        });
        tb->run(3 * K);
        // The flag must be set before join(), or the setter would loop forever. The join has to
        // come before the ASSERTs, since they return from the test and destroying a joinable
        // std::thread terminates the program.
        done = true;
        setter.join();
        const auto out = vs->data();
        ASSERT_EQ(out.size(), size_t(steps));
        for (int b = 0; b < steps / K; b++) {
            const std::vector<unsigned char> blk(out.begin() + b * K, out.begin() + b * K + K);
            const std::vector<unsigned char> a(with_a.begin() + b * K, with_a.begin() + b * K + K),
                m(with_b.begin() + b * K, with_b.begin() + b * K + K);
            ASSERT_TRUE(blk == a || blk == m) << "block " << b;
            // Blocks that decode alike with both tables do not show which one was used, so they
            // are not counted.
            mirrored += blk == m && blk != a;
        }
        EXPECT_EQ(ds->data().size(), size_t(steps));
    }
    // Zero would mean that no attempt showed a block decoded with the mirrored table, so the
    // hand-over would not have been exercised.
    EXPECT_GT(mirrored, 0);
}

// Each name reaches SX_SCHEDULER through GetParam(), so both tests above run once under each
// scheduler.
INSTANTIATE_TEST_SUITE_P(Schedulers, DecoderGraph, ::testing::Values("TPB", "STS"));
