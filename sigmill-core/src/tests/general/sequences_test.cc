/*
 * Checks the shift-register sequences at two levels: the bare registers stepped bit by bit, and
 * the scrambler blocks driven by direct work() calls. Expected values come from literal vectors,
 * from known properties such as period and balance of ones, and from the Python script
 * sequences.py. For the script, a test writes its input to a file, runs the oracle and compares
 * the file it left with the C++ output. Random masks, seeds and data come from generators with
 * fixed seeds, so a failing case comes back on the next run.
 */
#include <sx_additive_scrambler_bb.h>
#include <sx_check_lfsr_32k_s.h>
#include <sx_glfsr_source.h>
#include <sx_lfsr_32k_source_s.h>
#include <sx_pn_correlator_cc.h>
#include <sx_scrambler.h>
#include <sxi_glfsr.h>
#include <sxi_lfsr.h>
#include <sxi_lfsr_32k.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns '0' and '1' characters into bytes 0 and 1, so "101" becomes {1, 0, 1}. Other characters
// are not checked.
std::vector<unsigned char> bits(const std::string& s)
{
    std::vector<unsigned char> v;
    for (char c : s)
        v.push_back((unsigned char)(c - '0'));
    return v;
}

// Passes when fn throws an E whose text matches exactly. Another exception type is not caught here
// and fails the calling test instead.
template <typename E> void expect_error(const std::function<void()>& fn, const char* text)
{
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const E& e) {
        EXPECT_STREQ(text, e.what());
    }
}

// Hands the whole input to one work() call and expects it to be processed in full. The block keeps
// its state, so a second call on the same block carries on where the first ended.
template <typename B> std::vector<unsigned char> run_bb(B& block, std::vector<unsigned char> in)
{
    std::vector<unsigned char> out(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(in.size()), block.work(int(in.size()), ins, outs));
    return out;
}

// Scrambler output for a 1 followed by 133 zeros, with mask 0x8A, seed 0x7F and length 7. The
// register test and the block test share it, and both cut off its first 7 bits to get descrambler
// input.
const char* SCRAMBLED = "11111110111100111010110000101110001101101001000100110010101000000111110"
                        "111100111010110000101110001101101001000100110010101000000111110";

} // namespace

TEST(Lfsr, StepSequenceAndPeriod)
{
    // Arguments are mask, seed and length. The loop takes 31 = 2^5 - 1 bits, one full period, and
    // leaves a at the point where it should repeat.
    sxi_lfsr a(0x19, 1, 5);
    std::string first;
    for (int i = 0; i < 31; i++)
        first += char('0' + a.step());
    EXPECT_EQ("1000001011101101010011110001100", first);
    sxi_lfsr b(0x19, 1, 5);
    // b is fresh while a is already 31 steps on, so equal bits here mean that the sequence repeats
    // after 31.
    for (int i = 0; i < 41; i++)
        ASSERT_EQ(b.step(), a.step()) << i;
    sxi_lfsr c(0x19, 1, 5);
    // 72 = 2 * 31 + 10, so the next ten bits must be characters 10 to 19 of the string checked
    // above.
    for (int i = 0; i < 72; i++)
        c.step();
    std::string ten;
    for (int i = 0; i < 10; i++)
        ten += char('0' + c.step());
    EXPECT_EQ("1011010100", ten);
    c.reset();
    EXPECT_EQ(1, c.step());

    expect_error<std::invalid_argument>([] { sxi_lfsr(1, 1, 32); }, "reg_len must be <= 31");
    // As an unsigned value, -1 is 4294967295, so a negative length is refused with the same
    // message.
    expect_error<std::invalid_argument>([] { sxi_lfsr(1, 1, uint32_t(-1)); },
                                        "reg_len must be <= 31");
    // 31 is the largest accepted length and must not throw.
    sxi_lfsr ok(1, 1, 31);
}

TEST(Lfsr, ScrambleAndDescrambleVectors)
{
    sxi_lfsr s(0x8A, 0x7F, 7);
    std::string out;
    for (int i = 0; i < 134; i++)
        out += char('0' + s.scramble_bit(i == 0 ? 1 : 0));
    EXPECT_EQ(SCRAMBLED, out);
    sxi_lfsr d(0x8A, 0x7F, 7);
    // Leaves 127 bits. From index 8 (len + 1) on, the output depends on the received bits alone
    // and equals the scrambler's zero input; before that the descrambler's own seed still plays a
    // part.
    const std::string rx = std::string(SCRAMBLED).substr(7);
    for (size_t i = 0; i < rx.size(); i++)
        EXPECT_EQ((i == 1 || i == 4 || i == 6) ? 1 : 0,
                  d.descramble_bit((unsigned char)(rx[i] - '0')))
            << i;
}

// Against the Python model over random masks, seeds and lengths.
TEST(Lfsr, MatchesThePythonModel)
{
    std::mt19937 gen(2);
    std::vector<unsigned char> in(700);
    // Full random bytes, so the inputs also carry set bits above bit 0.
    for (auto& b : in)
        b = (unsigned char)(gen() & 0xff);
    sxtest::write_vector("lfsr_in.u8", in);
    for (int k = 0; k < 3; k++) {
        // Lengths fall in 0 to 31, the accepted range, while mask and seed use all 32 bits. The
        // draws run in this order, so swapping them changes the cases.
        const uint32_t len = gen() % 32, mask = uint32_t(gen()), seed = uint32_t(gen());
        for (const char* mode : {"step", "scramble", "descramble"}) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(len));
            sxtest::run_oracle("sequences.py", std::string("lfsr ") + mode + " " +
                                                   std::to_string(mask) + " " +
                                                   std::to_string(seed) + " " +
                                                   std::to_string(len) + " lfsr_in.u8 lfsr_out.u8");
            // Each mode reuses the same output file name, so the result has to be read before the
            // next oracle run.
            auto want = sxtest::read_vector<unsigned char>("lfsr_out.u8");
            sxi_lfsr r(mask, seed, len);
            for (size_t i = 0; i < in.size(); i++) {
                const std::string m = mode;
                const unsigned char got = m == "step"       ? r.step()
                                          : m == "scramble" ? r.scramble_bit(in[i])
                                                            : r.descramble_bit(in[i]);
                ASSERT_EQ(want[i], got) << i;
            }
        }
    }
}

TEST(Glfsr, TableMasksGiveMaximalLengthSequences)
{
    // Entry n - 1 is the mask for degree n.
    const uint32_t table[] = {
        0x1,       0x3,       0x5,       0x9,       0x12,       0x21,       0x41,       0x8E,
        0x108,     0x204,     0x402,     0x829,     0x100D,     0x2015,     0x4001,     0x8016,
        0x10004,   0x20013,   0x40013,   0x80004,   0x100002,   0x200001,   0x400010,   0x80000D,
        0x1000004, 0x2000023, 0x4000013, 0x8000004, 0x10000002, 0x20000029, 0x40000004, 0x80000057};
    for (int n = 1; n <= 32; n++)
        EXPECT_EQ(int32_t(table[n - 1]), sxi_glfsr::glfsr_mask(n)) << n;
    // The degree 32 mask is 0x80000057, whose top bit is set, so it is negative as an int32_t.
    EXPECT_LT(sxi_glfsr::glfsr_mask(32), 0);
    for (int bad : {0, 33, -1})
        expect_error<std::runtime_error>(
            [bad] { sxi_glfsr::glfsr_mask(bad); },
            "sxi_glfsr::glfsr_mask(): degree must be between 1 and 32 inclusive");

    // Collects one degree:mask:file group per pass, such as 5:18:mls5.u8 for mask 0x12, so a
    // single oracle run covers all 20 sequences.
    std::string args = "mls mls_found.u8";
    for (int n = 1; n <= 20; n++) {
        const uint32_t period = (1u << n) - 1;
        sxi_glfsr g(sxi_glfsr::glfsr_mask(n), 1);
        std::vector<unsigned char> seq(period);
        uint32_t ones = 0;
        for (auto& b : seq)
            ones += (b = g.step());
        // A maximal-length period has one more 1 than 0: for degree 5, 16 ones and 15 zeros.
        EXPECT_EQ(1u << (n - 1), ones) << n;
        // Back at the seed after one period, not before.
        sxi_glfsr h(sxi_glfsr::glfsr_mask(n), 1);
        for (uint32_t i = 0; i < period; i++)
            h.step();
        // The smaller of the two bounds keeps the index inside seq, since periods up to degree 6
        // are shorter than 64.
        for (uint32_t i = 0; i < std::min<uint32_t>(period, 64); i++)
            ASSERT_EQ(seq[i], h.step()) << n;
        const std::string name = "mls" + std::to_string(n) + ".u8";
        sxtest::write_vector(name, seq);
        args += " " + std::to_string(n) + ":" + std::to_string(table[n - 1]) + ":" + name;
    }
    sxtest::run_oracle("sequences.py", args);
    // The script leaves one flag per degree, and each must be 1.
    EXPECT_EQ(std::vector<unsigned char>(20, 1),
              sxtest::read_vector<unsigned char>("mls_found.u8"));

    // Degree 5: the 31 five-bit windows of a period are the 31 nonzero values
    // once each, as the register's states are.
    sxi_glfsr five(0x12, 1);
    std::vector<unsigned char> p;
    for (int i = 0; i < 31; i++)
        p.push_back(five.step());
    std::vector<int> seen(32, 0);
    for (int i = 0; i < 31; i++) {
        int w = 0;
        // The first bit of a window becomes its highest. Windows near the end wrap round: i = 29
        // reads bits 29, 30, 0, 1 and 2.
        for (int k = 0; k < 5; k++)
            w = (w << 1) | p[size_t((i + k) % 31)];
        seen[size_t(w)]++;
    }
    EXPECT_EQ(0, seen[0]);
    for (int w = 1; w < 32; w++)
        EXPECT_EQ(1, seen[size_t(w)]) << w;
    // A zero register stays at zero, which is why the zero window cannot occur in the period
    // above.
    sxi_glfsr zero(0x12, 0);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(0, zero.step());
}

TEST(Glfsr, MatchesThePythonModelIncludingTheSignBit)
{
    std::mt19937 gen(3);
    for (int k = 0; k < 6; k++) {
        int32_t mask = int32_t(gen()), seed = int32_t(gen());
        // The first two cases override values after they were drawn, so the generator moves on by
        // the same amount in every pass.
        if (k == 0) {
            mask = sxi_glfsr::glfsr_mask(32);
            seed = 1;
        }
        if (k == 1)
            seed = int32_t(0x80000001u); // the sign bit is copied down
        // Mask and seed go to the script as unsigned decimals: 0x80000001 is sent as 2147483649,
        // not as a negative number.
        sxtest::run_oracle("sequences.py", "glfsr " + std::to_string(uint32_t(mask)) + " " +
                                               std::to_string(uint32_t(seed)) + " 3000 glfsr.u8");
        auto want = sxtest::read_vector<unsigned char>("glfsr.u8");
        sxi_glfsr g(mask, seed);
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_EQ(want[i], g.step()) << k << " " << i;
    }
}

TEST(Lfsr32k, WordsAndTheInsertedZero)
{
    sxi_lfsr_32k l;
    const uint16_t first[] = {0x3FFF, 0x1000, 0x0C00, 0x0500, 0x03C0, 0x0110, 0x00CC, 0xC055};
    std::vector<uint16_t> words;
    // 2047 words of 16 bits are 32752 bits; the checks below pin both ends of this run.
    for (int i = 0; i < 2047; i++)
        words.push_back(l.step16());
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(first[i], words[size_t(i)]) << i;
    EXPECT_EQ(0xD8DE, words[2043]);
    EXPECT_EQ(0x5A58, words[2044]);
    EXPECT_EQ(0xBBBA, words[2045]);
    EXPECT_EQ(0x3333, words[2046]);

    sxi_lfsr_32k a, b;
    std::vector<int> bitsa;
    // A 15-bit register has a period of 2^15 - 1 = 32767. One extra 0 follows it, which makes the
    // full cycle 32768 bits, and then the recorded bits must come again.
    for (int i = 0; i < 32767; i++)
        bitsa.push_back(a.step());
    EXPECT_EQ(0, a.step()); // the 32768th bit
    for (int i = 0; i < 32767; i++)
        ASSERT_EQ(bitsa[size_t(i)], a.step()) << i;
    EXPECT_EQ(bitsa[0], b.step());
}

TEST(Scramblers, DescramblerUndoesTheScramblerAfterTheDelay)
{
    std::mt19937 gen(5);
    std::vector<unsigned char> data(3000);
    for (auto& b : data)
        b = (unsigned char)(gen() & 0xff);
    const struct {
        int mask, len;
    } cases[] = {{0x8A, 7}, {0x19, 5}, {0x3, 1}, {int(0x80000057), 31}, {0x12345, 20}};
    for (const auto& c : cases) {
        // Any seeds within the register's len + 1 bits.
        const uint32_t within = uint32_t((uint64_t(2) << c.len) - 1);
        // The two seeds are drawn separately, as the descrambler need not know the scrambler's.
        // For length 5 the seed limit is 63, six bits; for length 31 the shift needs 64 bits to
        // give 0xFFFFFFFF.
        auto s = sx_make_scrambler_bb(c.mask, int(gen() & within), c.len);
        auto d = sx_make_descrambler_bb(c.mask, int(gen() & within), c.len);
        EXPECT_EQ("scrambler_bb", s->name());
        EXPECT_EQ("descrambler_bb", d->name());
        auto scrambled = run_bb(*s, data);
        for (unsigned char b : scrambled)
            ASSERT_LE(b, 1);
        auto back = run_bb(*d, scrambled);
        // The first len + 1 outputs still depend on the descrambler's seed and are skipped. With
        // length 7, output 8 is the low bit of data[0].
        for (size_t i = size_t(c.len) + 1; i < data.size(); i++)
            ASSERT_EQ(data[i - size_t(c.len) - 1] & 1, back[i]) << c.mask << " " << i;
    }
    auto s = sx_make_scrambler_bb(0x8A, 0x7F, 7);
    std::vector<unsigned char> in(134, 0);
    in[0] = 1;
    in[5] = 0xFE; // only bit 0 counts
    EXPECT_EQ(bits(SCRAMBLED), run_bb(*s, in));
    auto d = sx_make_descrambler_bb(0x8A, 0x7F, 7);
    auto rx = bits(std::string(SCRAMBLED).substr(7));
    // Sets bits 1 and 2 of a received byte; the expected output stays the same because bit 0 alone
    // is read.
    rx[3] |= 6;
    auto zeros = run_bb(*d, rx);
    for (size_t i = 0; i < zeros.size(); i++)
        EXPECT_EQ((i == 1 || i == 4 || i == 6) ? 1 : 0, zeros[i]) << i;
    expect_error<std::invalid_argument>([] { sx_make_scrambler_bb(1, 1, 32); },
                                        "reg_len must be <= 31");
    expect_error<std::invalid_argument>([] { sx_make_descrambler_bb(1, 1, -1); },
                                        "reg_len must be <= 31");
    expect_error<std::invalid_argument>([] { sx_make_additive_scrambler_bb(1, 1, 32, 0); },
                                        "reg_len must be <= 31");
    sx_make_scrambler_bb(1, 1, 31);
}

TEST(Scramblers, AdditiveScramblerResetCounts)
{
    std::vector<unsigned char> zeros(200, 0);
    // Scrambling zeros exposes the added sequence itself, so this plain register gives the
    // reference.
    sxi_lfsr ref(0x19, 1, 5);
    std::vector<unsigned char> seq;
    for (int i = 0; i < 200; i++)
        seq.push_back(ref.step());
    // A count of zero or below means that the register is not reset.
    for (int count : {0, -4}) {
        auto a = sx_make_additive_scrambler_bb(0x19, 1, 5, count);
        EXPECT_EQ(seq, run_bb(*a, zeros)) << count;
    }
    auto one = sx_make_additive_scrambler_bb(0x19, 1, 5, 1);
    EXPECT_EQ(std::vector<unsigned char>(200, 1), run_bb(*one, zeros)); // bit 0 of the seed
    auto n = sx_make_additive_scrambler_bb(0x19, 1, 5, 13);
    EXPECT_EQ("additive_scrambler_bb", n->name());
    // 50 = 3 * 13 + 11, so this call stops two bits before a reset, and the next call must finish
    // those two before starting over.
    auto out = run_bb(*n, std::vector<unsigned char>(50, 0));
    auto more = run_bb(*n, std::vector<unsigned char>(28, 0)); // the count runs across calls
    out.insert(out.end(), more.begin(), more.end());
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(seq[i % 13], out[i]) << i;
    auto keep = sx_make_additive_scrambler_bb(0x19, 1, 5, 0);
    // The sequence bit is XORed into the whole byte: 0xFE with a 1 gives 0xFF, the upper seven
    // bits unchanged.
    EXPECT_EQ(0xFF, run_bb(*keep, {0xFE})[0]);
}
