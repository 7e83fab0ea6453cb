/*
 * Checks the bit and byte coding blocks first by direct work calls and then inside running graphs.
 * Direct calls are compared with hand-worked values or with vectors from an oracle script, which
 * exchanges data through named files: the input is written, the script run, and its output read
 * back. The graph tests run under both schedulers and require the same output however the items
 * are split into calls, which catches state lost between calls. A last test changes settings from
 * a second thread while the graph runs.
 */
#include <sx_additive_scrambler_bb.h>
#include <sx_bytes_to_syms.h>
#include <sx_diff_decoder_bb.h>
#include <sx_diff_encoder_bb.h>
#include <sx_head.h>
#include <sx_map_bb.h>
#include <sx_null_sink.h>
#include <sx_pn_correlator_cc.h>
#include <sx_regenerate_bb.h>
#include <sx_scrambler.h>
#include <sx_top_block.h>
#include <sx_unpack_k_bits_bb.h>
#include <sx_vector_source.h>

#include "block_in_graph.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class BitCodingGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable is set before the test body builds its graph and removed afterwards, so that
    // tests run later in the same process don't inherit the choice.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// One work call; blocks with history 2 get `history` before the input.
template <typename OUT, typename B>
std::vector<OUT> run(B& block, std::vector<unsigned char> in, size_t nout = 0,
                     unsigned char history = 0)
{
    // The default output count suits blocks with one output per input: 400 inputs with history 2
    // become 401 items and again give 400 outputs. Blocks that put out more per input need nout
    // passed in. The block keeps its state from one run to the next, but the history item is
    // supplied anew each time.
    if (block.history() > 1)
        in.insert(in.begin(), history);
    if (!nout)
        nout = in.size() - (block.history() - 1);
    std::vector<OUT> out(nout);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    // EXPECT and not ASSERT, since ASSERT can only be used in functions returning void.
    EXPECT_EQ(int(nout), block.work(int(nout), ins, outs));
    return out;
}

std::vector<unsigned char> random_bytes(size_t n, unsigned seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = (unsigned char)(gen() & 0xff);
    return v;
}

template <typename T> std::vector<unsigned char> bytes(const std::vector<T>& v)
{
    // Brings float output to the same type as byte output; comparing it this way is bit for bit,
    // so 0 and -0 would differ.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v.data());
    return std::vector<unsigned char>(b, b + v.size() * sizeof(T));
}

} // namespace

TEST(DiffCoding, AgainstCumsumAndDiffForEveryModulus)
{
    auto in = random_bytes(400, 1);
    sxtest::write_vector("diff_in.u8", in);
    // One script run serves all 256 moduli and leaves one file for each, such as diff_enc.7.
    sxtest::run_oracle("sequences.py", "diff 1 256 diff_in.u8 diff_enc diff_dec");
    for (unsigned m = 1; m <= 256; m++) {
        SCOPED_TRACE(m);
        // The decoder needs a value before its first input. This one stays below the modulus, for
        // example 7 for modulus 10 and 0 for modulus 1, and the oracle's first difference has to
        // rest on the same value.
        const unsigned h = 37 % m;
        const std::string enc_name = "diff_enc." + std::to_string(m);
        const std::string dec_name = "diff_dec." + std::to_string(m);
        auto enc = sx_make_diff_encoder_bb(m);
        std::vector<unsigned char> reduced;
        for (unsigned char b : in)
            reduced.push_back((unsigned char)(b % m));
        // cumsum of the inputs mod M equals the encoder's chain.
        auto got =
            run<unsigned char>(*enc, std::vector<unsigned char>(in.begin(), in.begin() + 150));
        // The second call must go on from the last output of the first; a chain restarted at item
        // 150 would differ from the oracle.
        auto rest =
            run<unsigned char>(*enc, std::vector<unsigned char>(in.begin() + 150, in.end()));
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(sxtest::read_vector<unsigned char>(enc_name), got);
        auto dec = sx_make_diff_decoder_bb(m);
        EXPECT_EQ(sxtest::read_vector<unsigned char>(dec_name),
                  run<unsigned char>(*dec, in, 0, (unsigned char)h));
        // Round trip: the encoder's input reduced modulo M.
        auto enc2 = sx_make_diff_encoder_bb(m);
        auto dec2 = sx_make_diff_decoder_bb(m);
        // History 0 matches the encoder's starting state, so the first byte comes back as well.
        EXPECT_EQ(reduced, run<unsigned char>(*dec2, run<unsigned char>(*enc2, in), 0, 0));
    }
    auto e4 = sx_make_diff_encoder_bb(4);
    EXPECT_EQ("diff_encoder_bb", e4->name());
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 0}), run<unsigned char>(*e4, {1, 1, 1, 1}));
    // The chain stood at 0 after the call above, so two more ones give 1 and 2.
    EXPECT_EQ((std::vector<unsigned char>{1, 2}), run<unsigned char>(*e4, {1, 1}));
    auto d3 = sx_make_diff_decoder_bb(3);
    EXPECT_EQ("diff_decoder_bb", d3->name());
    // 0 - 1 modulo 3 is 2. A difference wrapped to 255 before the reduction would give 0 instead,
    // as 255 is a multiple of 3.
    EXPECT_EQ(2, run<unsigned char>(*d3, {1, 0})[1]);
    for (auto f : std::vector<std::function<void()>>{[] { sx_make_diff_encoder_bb(0); }}) {
        try {
            f();
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_diff_encoder_bb: modulus must be >= 1", e.what());
        }
    }
    try {
        sx_make_diff_decoder_bb(0);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_diff_decoder_bb: modulus must be >= 1", e.what());
    }
}

TEST(MapBb, TableOfLowBytesOverTheIdentity)
{
    auto m = sx_make_map_bb({3, 2, 1, 0, 257, -1});
    EXPECT_EQ("map_bb", m->name());
    std::vector<unsigned char> all(256);
    for (int i = 0; i < 256; i++)
        all[size_t(i)] = (unsigned char)i;
    auto out = run<unsigned char>(*m, all);
    EXPECT_EQ(3, out[0]);
    EXPECT_EQ(0, out[3]);
    // Entry 4 is 257, whose low byte is 1, and entry 5 is -1, which becomes 255. Bytes from 6 on
    // have no entry and pass unchanged.
    EXPECT_EQ(1, out[4]);
    EXPECT_EQ(255, out[5]);
    for (int i = 6; i < 256; i++)
        ASSERT_EQ(i, out[size_t(i)]);
    // Entries past 255 can't be reached by any input byte, so a longer table is accepted and acts
    // like its first 256 entries.
    std::vector<int> long_map(300, 7);
    auto l = sx_make_map_bb(long_map);
    EXPECT_EQ(std::vector<unsigned char>(256, 7), run<unsigned char>(*l, all));
}

TEST(BitRegrouping, AgainstNumpyUnpackbits)
{
    auto in = random_bytes(300, 2);
    sxtest::write_vector("unpack_in.u8", in);
    for (unsigned k : {1u, 2u, 8u}) {
        // Each run overwrites the same output file, so it has to be read before the next value of
        // k.
        sxtest::run_oracle("sequences.py",
                           "unpack " + std::to_string(k) + " unpack_in.u8 unpack_out.u8");
        auto u = sx_make_unpack_k_bits_bb(k);
        EXPECT_EQ("unpack_k_bits_bb", u->name());
        // An output multiple of k makes the scheduler ask for whole groups, so that an input
        // byte's bits are not split over two calls.
        EXPECT_EQ(int(k), u->output_multiple());
        EXPECT_EQ(sxtest::read_vector<unsigned char>("unpack_out.u8"),
                  run<unsigned char>(*u, in, in.size() * k));
    }
    sxtest::run_oracle("sequences.py", "unpack 8 unpack_in.u8 unpack_out.u8");
    auto want8 = sxtest::read_vector<unsigned char>("unpack_out.u8");
    std::vector<float> want_syms;
    for (unsigned char b : want8)
        want_syms.push_back(b ? 1.0f : -1.0f);
    auto syms = sx_make_bytes_to_syms();
    EXPECT_EQ("bytes_to_syms", syms->name());
    EXPECT_EQ(want_syms, run<float>(*syms, in, in.size() * 8));
    // 0xA5 is 10100101, sent highest bit first, with 1 as +1 and 0 as -1.
    EXPECT_EQ((std::vector<float>{1, -1, 1, -1, -1, 1, -1, 1}), run<float>(*syms, {0xA5}, 8));

    auto u8 = sx_make_unpack_k_bits_bb(8);
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 1, 0, 0, 1, 0, 1}),
              run<unsigned char>(*u8, {0xA5}, 8));
    auto u2 = sx_make_unpack_k_bits_bb(2);
    // Only the lowest k bits count: 0x06 ends in 10 and gives 1, 0.
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 1, 1}), run<unsigned char>(*u2, {0x06, 0xFF}, 4));
    auto u10 = sx_make_unpack_k_bits_bb(10);
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1}),
              run<unsigned char>(*u10, {0xFF}, 10));
    // Above 32 bits too: 0 for every bit above 7, without shifting by them.
    auto u40 = sx_make_unpack_k_bits_bb(40);
    auto o40 = run<unsigned char>(*u40, {0xFF}, 40);
    EXPECT_EQ(std::vector<unsigned char>(32, 0),
              std::vector<unsigned char>(o40.begin(), o40.begin() + 32));
    EXPECT_EQ(std::vector<unsigned char>(8, 1),
              std::vector<unsigned char>(o40.begin() + 32, o40.end()));
    // Zero is no valid multiple and 0x80000000 does not fit a positive int. The text shows that
    // the refusal comes from the base class setter.
    for (unsigned bad : {0u, 0x80000000u}) {
        try {
            sx_make_unpack_k_bits_bb(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("sx_block::set_output_multiple", e.what());
        }
    }
}

TEST(Regenerate, PulsesAtThePeriodUpToTheMaximum)
{
    auto r = sx_make_regenerate_bb(3, 2);
    EXPECT_EQ("regenerate_bb", r->name());
    std::vector<unsigned char> in(12, 0);
    in[0] = 1;
    // Period 3 with at most 2 repeats: the pulse at 0 returns at 3 and 6, but no longer at 9.
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}),
              run<unsigned char>(*r, in));
    auto fresh = sx_make_regenerate_bb(2, 5);
    // Only the value 1 counts as a pulse; 2 and 255 come out as 0 and start nothing. Before a
    // first pulse nothing is repeated either.
    EXPECT_EQ(std::vector<unsigned char>(6, 0), run<unsigned char>(*fresh, {0, 2, 255, 0, 0, 0}));
    auto none = sx_make_regenerate_bb(2, 0);
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 0, 1, 0}),
              run<unsigned char>(*none, {1, 0, 0, 0, 1, 0}));
    // A new pulse restarts the count from itself.
    auto re = sx_make_regenerate_bb(4, 3);
    // The first pulse repeats at 4; the one at 6 then moves the repeats to 10, 14 and 18, and the
    // one due at 8 is dropped.
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1,
                                          0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
              run<unsigned char>(
                  *re, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // After a setter nothing is regenerated until the next pulse.
    auto s = sx_make_regenerate_bb(2, 4);
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 1}), run<unsigned char>(*s, {1, 0, 0}));
    s->set_period(3);
    EXPECT_EQ(std::vector<unsigned char>(6, 0),
              run<unsigned char>(*s, std::vector<unsigned char>(6, 0)));
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 1, 0, 0, 1}),
              run<unsigned char>(*s, {1, 0, 0, 0, 0, 0, 0}));
    s->set_max_regen(1);
    // With maximum 4 the last pulse still had a repeat due at the third of these zeros; the setter
    // must cancel it.
    EXPECT_EQ(std::vector<unsigned char>(4, 0),
              run<unsigned char>(*s, std::vector<unsigned char>(4, 0)));
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 1, 0, 0, 0, 0}),
              run<unsigned char>(*s, {1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(BitCodingGraph, OutputDoesNotDependOnTheCallSplit)
{
    auto in = random_bytes(5000, 3);
    std::vector<unsigned char> pulses(5000, 0);
    // Pulses lie 97 to 109 items apart, more than the 5 * 4 items a full run of repeats takes, so
    // each run can finish and also gets cut by call borders.
    for (size_t i = 0; i < pulses.size(); i += 97 + i % 13)
        pulses[i] = 1;
    const struct {
        const char* name;
        // A factory and not a block, because every run needs one with fresh state.
        std::function<sx_block_sptr()> make;
        const std::vector<unsigned char>* in;
        bool floats;
    } cases[] = {
        {"scrambler_bb", [] { return sx_make_scrambler_bb(0x8A, 0x7F, 7); }, &in, false},
        {"descrambler_bb", [] { return sx_make_descrambler_bb(0x8A, 0x7F, 7); }, &in, false},
        {"additive_scrambler_bb", [] { return sx_make_additive_scrambler_bb(0x19, 3, 5, 100); },
         &in, false},
        {"diff_encoder_bb", [] { return sx_make_diff_encoder_bb(7); }, &in, false},
        {"diff_decoder_bb", [] { return sx_make_diff_decoder_bb(7); }, &in, false},
        {"map_bb",
         [] {
             return sx_make_map_bb({9, 8, 7, 6, 5});
         },
         &in, false},
        {"unpack_k_bits_bb", [] { return sx_make_unpack_k_bits_bb(3); }, &in, false},
        {"regenerate_bb", [] { return sx_make_regenerate_bb(5, 4); }, &pulses, false},
        {"bytes_to_syms", [] { return sx_make_bytes_to_syms(); }, &in, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled once per case from a direct call and then used for all call sizes, so the graph
        // runs are compared with one reference and not just with each other.
        std::vector<unsigned char> want;
        for (int max_items : sxtest::call_sizes()) {
            SCOPED_TRACE(max_items);
            auto got = c.floats ? bytes(sxtest::run_in_graph<float>(c.make(), *c.in, max_items))
                                : sxtest::run_in_graph<unsigned char>(c.make(), *c.in, max_items);
            if (want.empty()) {
                // The first run against one direct call.
                auto b = std::dynamic_pointer_cast<sx_sync_block>(c.make());
                const size_t ratio =
                    c.floats ? 8 : (std::string(c.name) == "unpack_k_bits_bb" ? 3 : 1);
                // For the differential decoder the direct call puts a 0 before the input, so the
                // graph too has to start with a zero history.
                want = c.floats ? bytes(run<float>(*std::dynamic_pointer_cast<sx_bytes_to_syms>(b),
                                                   *c.in, c.in->size() * 8))
                                : run<unsigned char>(*b, *c.in, c.in->size() * ratio);
            }
            ASSERT_TRUE(got == want);
        }
    }
    std::vector<sx_complex> chips;
    // The real part is -0.5 or 0.5 from the lowest bit and the imaginary part 0 or 1 from the
    // highest: 0xA5 gives (0.5, 1).
    for (unsigned char b : in)
        chips.push_back(sx_complex(float(b & 1) - 0.5f, float(b >> 7)));
    auto ref = sxtest::run_in_graph<sx_complex>(sx_make_pn_correlator_cc(4, 0, 3), chips, 0);
    // The comparison is exact, so the float sums must not depend on where a call ends.
    for (int max_items : {1, 7})
        EXPECT_TRUE(ref == sxtest::run_in_graph<sx_complex>(sx_make_pn_correlator_cc(4, 0, 3),
                                                            chips, max_items));
}

// The regenerator's setters from another thread while the graph runs.
TEST_P(BitCodingGraph, RegeneratorSettersWhileTheGraphRuns)
{
    std::vector<unsigned char> pulses(1000, 0);
    pulses[0] = 1;
    auto tb = sx_make_top_block("regen");
    // The source repeats its 1000 items without end; the head block stops the graph after 400000,
    // which is 400 passes with one pulse each.
    auto src = sx_make_vector_source<unsigned char>(pulses, true, 1);
    auto head = sx_make_head(1, 400000);
    auto r = sx_make_regenerate_bb(10, 20);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, r, 0);
    tb->connect(r, 0, sx_make_null_sink(1), 0);
    std::atomic<bool> done(false);
    tb->start(64);
    std::thread app([&] {
        for (int k = 0; k < 20000 && !done.load(); k++) {
            // The period runs from 1 to 17 and so never becomes 0, while the maximum runs from 0
            // to 8 and includes no repeats at all. Output is not compared, since it depends on
            // when the setters strike; the graph has to run to its end.
            r->set_period(1 + k % 17);
            r->set_max_regen(unsigned(k % 9));
        }
    });
    tb->wait();
    // Lets the setter loop end early once the graph has finished. The join has to follow, as
    // destroying a joinable std::thread ends the program.
    done.store(true);
    app.join();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, BitCodingGraph, ::testing::Values("TPB", "STS"));
