/*
 * Checks a block that delays its input by 64 places in bit 0 of the output and flags matches of a
 * bit pattern in bit 1. Most tests go through run_calls, which feeds a single block in pieces of a
 * chosen size, and compare the output with positions worked out by hand or with the slow model in
 * reference. Random streams with planted errors cover several code lengths, thresholds and call
 * sizes. The last test runs the block in a flow graph while a second thread swaps the code, so
 * there just the data bits can be predicted.
 */
#include <digital_correlate_access_code_bb.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_driver.h"

#include <error_text.h>
#include <gtest/gtest.h>

#include <atomic>
#include <bitset>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

// Brute-force reference: output i carries input bit i - 64 and is flagged
// when the len input bits before input i - 64 + len ... that is, when the
// window of len bits ending at input i - 1 (zeros before the stream) differs
// from the code in at most threshold places.
std::vector<unsigned char> reference(const std::string& code, unsigned int threshold,
                                     const std::vector<unsigned char>& in)
{
    const int len = int(code.size());
    std::vector<unsigned char> out(in.size());
    // Positions before the stream read as 0, and input bytes are masked to their lowest bit. The
    // index is signed because i - 64 is negative for the first 64 outputs.
    auto bit = [&](long j) { return j < 0 ? 0 : in[size_t(j)] & 1; };
    for (long i = 0; i < long(in.size()); i++) {
        unsigned char v = static_cast<unsigned char>(bit(i - 64));
        if (len > 0) {
            // The match entered at input m = i - len compared the code with
            // the bits m - 64 ... m - 65 + len.
            long m = i - len;
            // A flag needs at least len inputs before it, so the first len outputs stay unflagged
            // even for an all-zero code. With len 4 and i = 68, m is 64 and the window is input
            // bits 0 to 3.
            if (m >= 0) {
                unsigned int wrong = 0;
                for (int k = 0; k < len; k++)
                    wrong += unsigned(bit(m - 64 + k) != (code[size_t(k)] & 1));
                if (wrong <= threshold)
                    v |= 2;
            }
        }
        out[size_t(i)] = v;
    }
    return out;
}

std::vector<unsigned char> run_calls(const std::string& code, int threshold,
                                     const std::vector<unsigned char>& in, int calls_of)
{
    // One block serves the whole input, so its state has to carry over from call to call. If the
    // output changed with calls_of, that state would have been lost or applied twice.
    auto b = digital_make_correlate_access_code_bb(code, threshold);
    sxtest::block_driver<unsigned char, unsigned char> drv(b);
    drv.push(in);
    int left = int(in.size());
    while (left > 0) {
        int n = std::min(left, calls_of);
        // A fatal ASSERT cannot be used in a function that returns a value. On a mismatch left
        // still falls by n, so the loop ends.
        EXPECT_EQ(drv.call(n), n);
        left -= n;
    }
    return drv.pull();
}

std::vector<unsigned char> bits_then_zeros(std::vector<unsigned char> bits, size_t n)
{
    // n is the final length, not the number of zeros added; an n below the current size would cut
    // bits off.
    bits.resize(n, 0);
    return bits;
}

} // namespace

TEST(CorrelateAccessCode, TimingCases)
{
    // The four pattern bits are inputs 0 to 3, so the flag is due at 64 + 4 = 68. In the second
    // case input 2 is wrong, which a threshold of 1 tolerates. An empty code flags nothing, yet
    // the data still passes through.
    struct Case {
        std::string code;
        int threshold;
        std::vector<unsigned char> in;
        std::vector<size_t> flagged;
    } cases[] = {
        {"1011", 0, bits_then_zeros({1, 0, 1, 1}, 200), {68}},
        {"1011", 1, bits_then_zeros({1, 0, 0, 1}, 200), {68}},
        {"", 0, bits_then_zeros({1, 0, 1, 1}, 200), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        std::vector<unsigned char> out = run_calls(k.code, k.threshold, k.in, 1000);
        std::vector<size_t> flagged;
        for (size_t i = 0; i < out.size(); i++)
            if (out[i] & 2)
                flagged.push_back(i);
        EXPECT_EQ(flagged, k.flagged);
        for (size_t i = 0; i < out.size(); i++)
            EXPECT_EQ(out[i] & 1, i >= 64 ? k.in[i - 64] : 0) << i;
        EXPECT_EQ(reference(k.code, unsigned(k.threshold), k.in), out);
    }
    // The pattern enters with the first call of 7 and its flag leaves in the tenth. Output 68
    // carries input 4, a zero, so the flag stands alone as 2.
    std::vector<unsigned char> out = run_calls("1011", 0, bits_then_zeros({1, 0, 1, 1}, 70), 7);
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 64, out.begin() + 69),
              (std::vector<unsigned char>{1, 0, 1, 1, 2}));

    // Zeros already match an all-zero code: flags from position len on.
    out = run_calls("0000", 0, std::vector<unsigned char>(100, 0), 13);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i], i >= 4 ? 2 : 0) << i;
    // A negative threshold is a very large count: everything matches.
    out = run_calls("110", -1, std::vector<unsigned char>(50, 1), 50);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i] & 2, i >= 3 ? 2 : 0) << i;
}

TEST(CorrelateAccessCode, SixtyFourBitCodeFlagsTheBitAfterIt)
{
    std::mt19937 rng(3);
    std::string code;
    std::vector<unsigned char> in;
    for (int i = 0; i < 64; i++) {
        int b = int(rng() & 1);
        code += char('0' + b);
        in.push_back(static_cast<unsigned char>(b));
    }
    in.resize(300, 0);
    std::vector<unsigned char> out = run_calls(code, 0, in, 300);
    // The code fills inputs 0 to 63, so its flag is due at 64 + 64 = 128 and nowhere else. This is
    // the longest code the block takes.
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ((out[i] & 2) != 0, i == 128) << i;
}

TEST(CorrelateAccessCode, OnlyTheLowestBitOfInputAndCodeCounts)
{
    // Input bytes 0x02 and 0xFE carry 0, 0x03 and 0xFF carry 1; the code
    // characters 'a' (odd) and ' ' (even) stand for 1 and 0.
    std::vector<unsigned char> in = bits_then_zeros({0x03, 0xFE, 0xFF, 0xFF, 0x02}, 120);
    std::vector<unsigned char> out = run_calls("a a", 0, in, 120);
    std::vector<unsigned char> plain =
        run_calls("101", 0, bits_then_zeros({1, 0, 1, 1, 0}, 120), 120);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(out[64], 1);
    EXPECT_EQ(out[65], 0);
    // The match covers inputs 0 to 2, so the flag lands at 64 + 3 = 67, on top of input 3, whose
    // data bit is 1.
    EXPECT_EQ(out[67], 1 | 2);
}

TEST(CorrelateAccessCode, LongCodeIsRefused)
{
    testing::internal::CaptureStderr();
    std::string text = sxtest::error_text<std::out_of_range>(
        [] { digital_make_correlate_access_code_bb(std::string(65, '1'), 0); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "digital_correlate_access_code_bb: access_code is > 64 bits\n");
    EXPECT_EQ(text, "access_code is > 64 bits");
    auto b = digital_make_correlate_access_code_bb("11", 0);
    EXPECT_EQ(b->name(), "correlate_access_code_bb");
    // The setter reports a code that is too long by returning false, where the factory throws. A
    // length of 64 is still accepted.
    EXPECT_FALSE(b->set_access_code(std::string(65, '0')));
    EXPECT_TRUE(b->set_access_code(std::string(64, '0')));
}

TEST(CorrelateAccessCode, MatchesBruteForceWithPlantedErrorsAcrossCallSplits)
{
    std::mt19937 rng(17);
    for (int len : {1, 5, 16, 33, 64}) {
        for (int threshold = 0; threshold <= 3; threshold++) {
            std::string code;
            for (int i = 0; i < len; i++)
                code += char('0' + (rng() & 1));
            std::vector<unsigned char> in;
            for (int rep = 0; rep < 12; rep++) {
                for (int i = 0; i < 20 + int(rng() % 50); i++)
                    in.push_back(static_cast<unsigned char>(rng() & 1));
                // The code with 0 ... threshold + 1 flipped bits.
                std::string sent = code;
                // The count runs from 0 to threshold + 1, so some copies sit just inside the limit
                // and some just beyond it.
                int flips = int(rng() % unsigned(threshold + 2));
                // None of the lengths is a multiple of 7 or shares a factor with it, so the
                // positions are distinct and no flip undoes another. For len 5 they run 0, 2, 4,
                // 1.
                for (int f = 0; f < flips && f < len; f++)
                    sent[size_t(f * 7 % len)] ^= 1;
                // The upper seven bits are random noise that the block has to ignore.
                for (char ch : sent)
                    in.push_back(static_cast<unsigned char>((ch & 1) | (rng() & 0xFE)));
            }
            // The flag for the last copy appears 64 places after its final bit, so without this
            // padding it would fall off the end.
            in.resize(in.size() + 80, 0);
            std::vector<unsigned char> want = reference(code, unsigned(threshold), in);
            for (int calls_of : {1, 7, 64, 100000}) {
                SCOPED_TRACE(std::to_string(len) + " " + std::to_string(threshold) + " " +
                             std::to_string(calls_of));
                ASSERT_EQ(run_calls(code, threshold, in, calls_of), want);
            }
        }
    }
}

namespace {
class CorrelateGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable is set before the test body builds its graph, and removed afterwards so that
    // later tests in the process do not inherit it.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};
} // namespace

TEST_P(CorrelateGraph, CodeChangesFromAnotherThreadWhileRunning)
{
    std::mt19937 rng(9);
    std::vector<unsigned char> in(200000);
    for (auto& b : in)
        b = static_cast<unsigned char>(rng() & 1);
    auto tb = sx_make_top_block("correlate");
    auto src = sx_make_vector_source_b(in, false, 1);
    auto cor = digital_make_correlate_access_code_bb("1011", 0);
    auto sink = sx_make_vector_sink_b(1);
    tb->connect(src, 0, cor, 0);
    tb->connect(cor, 0, sink, 0);
    std::atomic<bool> stop{false};
    tb->start(64);
    // The lambda holds stop and cor by reference, so the thread must be joined before they go out
    // of scope. The two codes differ in length, 8 and 4 bits, so a switch changes more than the
    // pattern.
    std::thread setter([&] {
        int k = 0;
        while (!stop.load()) {
            EXPECT_TRUE(cor->set_access_code((k++ & 1) ? "1011" : "01100111"));
            std::this_thread::yield();
        }
    });
    tb->wait();
    stop = true;
    setter.join();
    // Whatever code was in force, the data bits pass through 64 late.
    std::vector<unsigned char> out = sink->data();
    // A failed ASSERT leaves the function at once, which is possible here because the thread is
    // already joined. Bit 1 is masked off below, as it depends on when the code changed.
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 64; i < out.size(); i++)
        ASSERT_EQ(out[i] & 1, in[i - 64]) << i;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, CorrelateGraph, ::testing::Values("TPB", "STS"));
