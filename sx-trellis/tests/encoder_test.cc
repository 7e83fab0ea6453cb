/*
 * Checks the encoder, permutation and concatenated encoder blocks by calling their work functions
 * directly, with no scheduler in between. encode wraps one input vector as a single stream, passes
 * it to run_work and expects work to report as many items as it was given. Expected values are
 * written out as constants or built by run and product_run, which step through the NS and OS
 * tables of an fsm. Nothing here splits or rounds the input, so a test has to pass whole blocks
 * where a block length is set.
 */
#include <trellis_encoder.h>
#include <trellis_pccc_encoder.h>
#include <trellis_permutation.h>
#include <trellis_sccc_encoder.h>

#include "error_text.h"

#include <gtest/gtest.h>

#include <random>

using sxtest::error_text;
using V = std::vector<int>;

namespace {
// A state is twice the last bit plus the one before it, so input 1 in state 0 leads to state 2 and
// puts out 3.
fsm code75()
{
    return fsm(1, 2, V{7, 5});
}

// Calls work directly on the given streams; returns its result.
template <typename B, typename IN_T, typename OUT_T>
int run_work(B& block, int n, const std::vector<std::vector<IN_T>>& in,
             std::vector<std::vector<OUT_T>>& out)
{
    std::vector<const void*> ip;
    std::vector<void*> op;
    // The buffers need their final size before the loop takes their addresses, since a later
    // resize could move them. Each input stream has to hold at least n items.
    out.assign(in.size(), std::vector<OUT_T>(n));
    for (size_t k = 0; k < in.size(); k++) {
        ip.push_back(in[k].data());
        op.push_back(out[k].data());
    }
    return block.work(n, ip, op);
}

// IN_T and OUT_T come first so that a caller can name them while B is deduced. They must match the
// item types of the block, because work sees only void pointers.
template <typename IN_T, typename OUT_T, typename B>
std::vector<OUT_T> encode(B& block, const std::vector<IN_T>& in)
{
    std::vector<std::vector<OUT_T>> out;
    EXPECT_EQ(run_work(block, static_cast<int>(in.size()), std::vector<std::vector<IN_T>>{in}, out),
              int(in.size()));
    return out[0];
}

// The product machine of a and b run from (s1, s2) on pairs (x, y).
V product_run(const fsm& a, int s1, const fsm& b, int s2, const V& x, const V& y)
{
    fsm p(a, b);
    // The second machine is the low digit of states and inputs: with b.S() = 16 the pair (1, 3) is
    // state 19.
    int st = s1 * b.S() + s2;
    V out;
    for (size_t j = 0; j < x.size(); j++) {
        const int i = x[j] * b.I() + y[j];
        out.push_back(p.OS()[st * p.I() + i]);
        st = p.NS()[st * p.I() + i];
    }
    return out;
}

V run(const fsm& m, int st, const V& x)
{
    V out;
    for (int v : x) {
        // OS is indexed by the state in which the step starts, so the output is read before st
        // moves on.
        out.push_back(m.OS()[st * m.I() + v]);
        st = m.NS()[st * m.I() + v];
    }
    return out;
}
} // namespace

TEST(Encoder, StateCarriesOverCalls)
{
    auto whole = trellis_make_encoder_bb(code75(), 0);
    EXPECT_EQ(whole->name(), "encoder_bb");
    // From state 0 the path is 2, 1, 2, 3. The outer parentheses keep the commas from splitting
    // the macro's arguments.
    EXPECT_EQ((encode<uint8_t, uint8_t>(*whole, {1, 0, 1, 1})), (std::vector<uint8_t>{3, 2, 0, 1}));
    EXPECT_EQ(whole->ST(), 3);

    auto split = trellis_make_encoder_ii(code75(), 0);
    // The same four bits in two calls: the first ends in state 1 and the second must go on from
    // there. The empty call must leave ST alone.
    EXPECT_EQ((encode<int, int>(*split, {1, 0})), (V{3, 2}));
    EXPECT_EQ((encode<int, int>(*split, {1, 1})), (V{0, 1}));
    EXPECT_EQ((encode<int, int>(*split, {})), V{});
    EXPECT_EQ(split->ST(), 3);
}

TEST(Encoder, EveryStreamStartsFromTheSavedState)
{
    auto b = trellis_make_encoder_si(code75(), 0);
    std::vector<std::vector<int32_t>> out;
    run_work(*b, 2, std::vector<std::vector<int16_t>>{{1, 1}, {0, 1}}, out);
    EXPECT_EQ(out[0], (V{3, 1}));
    EXPECT_EQ(out[1], (V{0, 3}));
    // Both streams start in state 0, but the first ends in 3 and the second in 2. ST keeps the end
    // of the last stream, and the next call starts both streams from it.
    EXPECT_EQ(b->ST(), 2);
    run_work(*b, 1, std::vector<std::vector<int16_t>>{{0}, {1}}, out);
    EXPECT_EQ(out[0], (V{2}));
    EXPECT_EQ(out[1], (V{1}));
    EXPECT_FALSE(b->check_topology(2, 1));
}

TEST(Encoder, OutputKeepsItsLowBitsAndBadValuesAreRefused)
{
    // The single output 299 does not fit in a byte: 299 - 256 = 43 remains, while the 16-bit
    // variant keeps it whole.
    fsm wide(1, 1, 300, V{0}, V{299});
    auto b = trellis_make_encoder_bb(wide, 0);
    EXPECT_EQ((encode<uint8_t, uint8_t>(*b, {0})), (std::vector<uint8_t>{299 & 0xff}));
    auto s = trellis_make_encoder_bs(wide, 0);
    EXPECT_EQ((encode<uint8_t, int16_t>(*s, {0})), (std::vector<int16_t>{299}));

    for (int st : {-1, 4})
        EXPECT_THROW(trellis_make_encoder_bi(code75(), st), std::invalid_argument);
    // An empty machine has no states, so even state 0 is out of range.
    EXPECT_THROW(trellis_make_encoder_ss(fsm(), 0), std::invalid_argument);
    auto e = trellis_make_encoder_ss(code75(), 1);
    // The 0 before the bad 2 would lead from state 1 to state 0. ST still being 1 at the end shows
    // that a call that throws saves no state.
    EXPECT_THROW((encode<int16_t, int16_t>(*e, {0, 2})), std::out_of_range);
    EXPECT_THROW((encode<int16_t, int16_t>(*e, {-1})), std::out_of_range);
    EXPECT_EQ(e->ST(), 1);
}

TEST(Permutation, GroupsOfEveryBlockFollowTheTable)
{
    // Output j of a block is item TABLE[j] of the same block: the second block starts at 4, so its
    // first output is item 4 + 2, which is 22.
    auto p = trellis_make_permutation(4, {2, 0, 3, 1}, 1, 1);
    EXPECT_EQ(p->name(), "permutation");
    EXPECT_EQ((encode<uint8_t, uint8_t>(*p, {10, 11, 12, 13, 20, 21, 22, 23})),
              (std::vector<uint8_t>{12, 10, 13, 11, 22, 20, 23, 21}));
    auto q = trellis_make_permutation(2, {1, 0}, 2, 4);
    EXPECT_EQ((encode<int, int>(*q, {1, 2, 3, 4})), (V{3, 4, 1, 2}));
    // The multiple counts items, K * G = 4 * 3 = 12, and leaves the item size out.
    EXPECT_EQ(trellis_make_permutation(4, {0, 1, 2, 3}, 3, 2)->output_multiple(), 12);
}

// Against x.reshape(-1, K, G)[:, TABLE, :] written out in the test.
TEST(Permutation, RandomTablesReorderAsFancyIndexing)
{
    std::mt19937 rng(4);
    for (auto [K, G] : {std::pair<int, int>{5, 1}, {7, 3}, {16, 2}}) {
        V table(K);
        for (int& t : table)
            t = rng() % K; // repeats allowed: a group may be taken twice
        V x(K * G * 3);
        for (int& v : x)
            v = static_cast<int>(rng());
        auto p = trellis_make_permutation(K, table, G, sizeof(int));
        V want;
        for (int b = 0; b < 3; b++)
            for (int j = 0; j < K; j++)
                for (int g = 0; g < G; g++)
                    want.push_back(x[(b * K + table[j]) * G + g]);
        EXPECT_EQ((encode<int, int>(*p, x)), want);
    }
}

TEST(Permutation, RefusesBadArguments)
{
    // A zero K or group size makes the output multiple zero, which sx_block refuses under its own
    // name. A zero item size fails in the signature instead.
    EXPECT_EQ(error_text<std::invalid_argument>([] { trellis_make_permutation(0, {}, 1, 1); }),
              "sx_block::set_output_multiple");
    EXPECT_EQ(error_text<std::invalid_argument>([] {
                  trellis_make_permutation(2, {1, 0}, 0, 1);
              }),
              "sx_block::set_output_multiple");
    EXPECT_EQ(error_text<std::invalid_argument>([] {
                  trellis_make_permutation(2, {1, 0}, 1, 0);
              }),
              "sx_io_signature(3)");
    EXPECT_THROW(trellis_make_permutation(3, {1, 0}, 1, 1), std::invalid_argument);
    EXPECT_THROW(trellis_make_permutation(2, {1, 2}, 1, 1), std::invalid_argument);
    EXPECT_THROW(trellis_make_permutation(2, {-1, 0}, 1, 1), std::invalid_argument);
    EXPECT_FALSE(trellis_make_permutation(2, {1, 0}, 1, 1)->check_topology(1, 2));
}

TEST(ConcatenatedEncoders, ThePartsSequences)
{
    const interleaver rev(4, V{3, 2, 1, 0});
    auto p = trellis_make_pccc_encoder_bi(code75(), 0, fsm(2, 3), 0, rev, 4);
    EXPECT_EQ(p->name(), "pccc_encoder_bi");
    EXPECT_EQ(p->output_multiple(), 4);
    // FSM1 gives 3, 2, 0, 1, and FSM2 on the reversed bits 1, 1, 0, 1 gives 4, 6, 3, 5. FSM2 has 8
    // outputs, so the first pair becomes 3 * 8 + 4 = 28. The second block repeats the first
    // because both machines start again from their initial states.
    EXPECT_EQ((encode<uint8_t, int32_t>(*p, {1, 0, 1, 1, 1, 0, 1, 1})),
              (V{28, 22, 3, 13, 28, 22, 3, 13}));
    auto s = trellis_make_sccc_encoder_ss(code75(), 0, fsm(4, 2), 0, rev, 4);
    EXPECT_EQ(s->name(), "sccc_encoder_ss");
    // The outputs of FSM1 reversed are 1, 0, 2, 3. FSM2 puts out 4 * input + previous input, hence
    // 4, 1, 8, 14.
    EXPECT_EQ((encode<int16_t, int16_t>(*s, {1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1})),
              (std::vector<int16_t>{4, 1, 8, 14, 4, 1, 8, 14, 4, 1, 8, 14}));

    // 300 as an 8-bit output is 44.
    fsm a(1, 1, 20, V{0}, V{18}), b(1, 1, 16, V{0}, V{12});
    // The combined output is 18 * 16 + 12 = 300, although each machine's own output fits in a
    // byte.
    auto w = trellis_make_pccc_encoder_bb(a, 0, b, 0, interleaver(1, V{0}), 1);
    EXPECT_EQ((encode<uint8_t, uint8_t>(*w, {0})), (std::vector<uint8_t>{44}));
}

// Parallel: the product machine of FSM1 and FSM2 on (x, interleaved x);
// serial: FSM2 on the interleaved outputs of FSM1; every block alone.
TEST(ConcatenatedEncoders, EqualTheirConstituentMachines)
{
    std::mt19937 rng(9);
    // f3 needs four inputs because it is fed by the four outputs of f1.
    const fsm f1 = code75(), f2(fsm(2, 3), fsm(2, 2, 2)), f3(4, 2);
    for (int K : {1, 8, 33}) {
        const interleaver inter(K, K);
        V x(3 * K);
        for (int& v : x)
            v = rng() % 2;
        auto p = trellis_make_pccc_encoder_ii(f1, 1, f2, 3, inter, K);
        auto s = trellis_make_sccc_encoder_ii(f1, 2, f3, 1, inter, K);
        V pw, sw;
        for (int b = 0; b < 3; b++) {
            V xb(x.begin() + b * K, x.begin() + b * K + K), y(K), w(K);
            for (int j = 0; j < K; j++)
                y[j] = xb[inter.INTER()[j]];
            V pb = product_run(f1, 1, f2, 3, xb, y);
            pw.insert(pw.end(), pb.begin(), pb.end());
            V outer = run(f1, 2, xb);
            for (int j = 0; j < K; j++)
                w[j] = outer[inter.INTER()[j]];
            V sb = run(f3, 1, w);
            sw.insert(sw.end(), sb.begin(), sb.end());
        }
        EXPECT_EQ((encode<int, int>(*p, x)), pw);
        EXPECT_EQ((encode<int, int>(*s, x)), sw);
    }
}

TEST(ConcatenatedEncoders, RefuseArgumentsThatIndexOutsideTables)
{
    const interleaver i4(4, V{3, 2, 1, 0});
    const fsm f = code75(), isi(2, 3), big(4, 2);
    // The default interleaver has K = 0, equal to the block length, so the sizes agree and the
    // refusal comes from the output multiple.
    EXPECT_EQ(error_text<std::invalid_argument>(
                  [&] { trellis_make_pccc_encoder_bb(f, 0, isi, 0, interleaver(), 0); }),
              "sx_block::set_output_multiple");
    EXPECT_EQ(error_text<std::invalid_argument>(
                  [&] { trellis_make_sccc_encoder_bb(f, 0, big, 0, i4, -2); }),
              "sx_block::set_output_multiple");
    EXPECT_THROW(trellis_make_pccc_encoder_bb(f, 4, isi, 0, i4, 4), std::invalid_argument);
    EXPECT_THROW(trellis_make_pccc_encoder_bb(f, 0, isi, -1, i4, 4), std::invalid_argument);
    EXPECT_THROW(trellis_make_pccc_encoder_bb(f, 0, isi, 0, i4, 8), std::invalid_argument);
    EXPECT_THROW(trellis_make_sccc_encoder_bb(f, 0, isi, 0, i4, 4),
                 std::invalid_argument); // O1 > I2
    auto p = trellis_make_pccc_encoder_ss(f, 0, isi, 0, i4, 4);
    EXPECT_THROW((encode<int16_t, int16_t>(*p, {0, 1, 2, 0})), std::out_of_range);
    auto s = trellis_make_sccc_encoder_si(f, 0, big, 0, i4, 4);
    EXPECT_THROW((encode<int16_t, int32_t>(*s, {0, 1, -1, 0})), std::out_of_range);
}
