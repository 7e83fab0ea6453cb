/*
 * Checks a Reed-Solomon encoder and decoder through their C interface, and then a self-test
 * program that runs as a child process. A table of code parameters drives the broad tests: each
 * entry becomes an owned codec handle, random data is encoded into a code word, a known number of
 * symbols is damaged, and the decoder's return value, block and position list are compared with
 * the damage made. Parity and generator are also compared with an external script's results, and
 * the accepted field polynomials with a separate primitivity test. Generators have fixed seeds and
 * are passed by reference, so adding or reordering draws changes all later cases of a test.
 */
#include <reed_solomon.h>

#include <child_process.h>
#include <oracle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fields stand in the argument order of init_rs_char, so the tables can be written as plain
// initializer lists.
struct code {
    unsigned bits, poly, first_root, root_step, parity;
};

// The self-test program's codes and the ATSC code.
const code codes[] = {
    {2, 0x7, 1, 1, 1},    {3, 0xb, 1, 1, 2},       {4, 0x13, 1, 1, 4},
    {5, 0x25, 1, 1, 6},   {6, 0x43, 1, 1, 8},      {7, 0x89, 1, 1, 10},
    {8, 0x11d, 1, 1, 32}, {8, 0x187, 112, 11, 32}, {8, 0x11d, 0, 1, 20},
};

// Lets unique_ptr own the untyped handle. unique_ptr skips the deleter for a null pointer, so a
// refused init needs no special handling.
struct codec_deleter {
    void operator()(void* h) const { free_rs_char(h); }
};
using codec_ptr = std::unique_ptr<void, codec_deleter>;

codec_ptr make(const code& c)
{
    return codec_ptr(init_rs_char(c.bits, c.poly, c.first_root, c.root_step, c.parity));
}

std::string describe(const code& c)
{
    std::ostringstream s;
    s << "m=" << c.bits << " poly=0x" << std::hex << c.poly << std::dec << " fcr=" << c.first_root
      << " prim=" << c.root_step << " nroots=" << c.parity;
    return s.str();
}

// A random code word of the codec.
std::vector<unsigned char> codeword(void* h, std::mt19937& rng)
{
    // The handle is a void pointer to sx_rs_codec; the cast gives access to the block and parity
    // sizes, so callers need not pass the code parameters too.
    auto* rs = static_cast<sx_rs_codec*>(h);
    std::vector<unsigned char> block(rs->block_length);
    const int k = rs->block_length - rs->parity_count;
    // The block length is 2^m - 1, a mask of m ones, so it also limits random values to valid
    // symbols: for m = 4, rng() & 15 gives 0 to 15.
    for (int i = 0; i < k; i++)
        block[i] = static_cast<unsigned char>(rng() & rs->block_length);
    // Data comes first and parity follows it directly, so the parity is written into the last
    // parity_count symbols of the same block.
    encode_rs_char(h, block.data(), block.data() + k);
    return block;
}

// Encodes the data part again and compares the result with the parity in the block. This does not
// involve the decoder, so it can judge the decoder's output.
bool is_codeword(void* h, const unsigned char* block)
{
    auto* rs = static_cast<sx_rs_codec*>(h);
    const int k = rs->block_length - rs->parity_count;
    // The extra element keeps the buffer non-empty even with zero parity symbols; the comparison
    // below ignores it.
    std::vector<unsigned char> parity(rs->parity_count + 1);
    encode_rs_char(h, block, parity.data());
    return std::equal(block + k, block + rs->block_length, parity.begin());
}

// Makes s erasures and e further errors at distinct random positions of a
// block; every damaged symbol gets a non-zero error.
struct damage {
    std::set<int> positions;
    std::vector<int> erasures;
    // Needs s + e <= nn, since the loop runs until that many distinct positions are found. The
    // first s positions go into erasures as well as positions, so positions holds every damaged
    // symbol.
    damage(unsigned char* block, int nn, int s, int e, std::mt19937& rng)
    {
        std::uniform_int_distribution<int> pos(0, nn - 1);
        while (static_cast<int>(positions.size()) < s + e) {
            const int p = pos(rng);
            // A repeated position is drawn again. Damaging it twice could cancel the first error
            // and would make the true error count wrong.
            if (!positions.insert(p).second)
                continue;
            if (static_cast<int>(erasures.size()) < s)
                erasures.push_back(p);
            // The value lies in 1 to nn, so it is never zero and stays within m bits: with nn = 7
            // it is 1 to 7.
            block[p] ^= static_cast<unsigned char>(1 + rng() % nn);
        }
    }
};

} // namespace

TEST(ReedSolomon, ParityAndGeneratorMatchTheFirstPrinciplesOracle)
{
    std::mt19937 rng(43);
    int index = 0;
    for (const code& c : codes) {
        SCOPED_TRACE(describe(c));
        codec_ptr h = make(c);
        ASSERT_TRUE(h);
        auto* rs = static_cast<sx_rs_codec*>(h.get());
        const int nn = (1 << c.bits) - 1;
        const int k = nn - static_cast<int>(c.parity);
        const int blocks = 40;
        std::vector<unsigned char> data(static_cast<size_t>(k) * blocks);
        for (auto& d : data)
            d = static_cast<unsigned char>(rng() & nn);
        // The running index keeps the file names apart for codes that share a symbol size, such as
        // the three with m = 8.
        const std::string tag = "rs" + std::to_string(index++);
        sxtest::write_vector(tag + "_data.bin", data);
        sxtest::run_oracle("rs_parity.py",
                           tag + " " + std::to_string(c.bits) + " " + std::to_string(c.poly) + " " +
                               std::to_string(c.first_root) + " " + std::to_string(c.root_step) +
                               " " + std::to_string(c.parity));
        auto want = sxtest::read_vector<unsigned char>(tag + "_parity.bin");
        auto gen = sxtest::read_vector<unsigned char>(tag + "_generator.bin");
        // Must hold before the loop below indexes want: block b has its parity at b * c.parity,
        // and there are 40 blocks.
        ASSERT_EQ(want.size(), c.parity * blocks);
        // The generator has degree c.parity, hence c.parity + 1 coefficients.
        EXPECT_EQ(gen, std::vector<unsigned char>(rs->generator, rs->generator + c.parity + 1));
        std::vector<unsigned char> parity(c.parity);
        for (int b = 0; b < blocks; b++) {
            encode_rs_char(h.get(), &data[static_cast<size_t>(b) * k], parity.data());
            ASSERT_TRUE(std::equal(parity.begin(), parity.end(), &want[b * c.parity])) << b;
        }
        // Reached only when the assertions above pass, because a failed ASSERT returns from the
        // test and leaves the vector files in place.
        for (const char* suffix : {"_data.bin", "_parity.bin", "_generator.bin"})
            std::remove((sxtest::data_dir() + "/" + tag + suffix).c_str());
    }
}

TEST(ReedSolomon, AtscGeneratorHasTheKnownCoefficients)
{
    codec_ptr h(init_rs_char(8, 0x11d, 0, 1, 20));
    ASSERT_TRUE(h);
    auto* rs = static_cast<sx_rs_codec*>(h.get());
    EXPECT_EQ(rs->symbol_bits, 8);
    EXPECT_EQ(rs->block_length, 255);
    EXPECT_EQ(rs->root_step_inverse, 1);
    // Coefficients are stored as exponents of the field element x, lowest degree first. The roots
    // are x^0 to x^19, so the constant term is x^(0 + 1 + ... + 19) = x^190, stored as 190. The
    // leading coefficient 1 is x^0, stored as the final 0.
    const std::vector<unsigned char> head{190, 188, 212, 212};
    const std::vector<unsigned char> tail{60, 17, 0};
    EXPECT_EQ(std::vector<unsigned char>(rs->generator, rs->generator + 4), head);
    EXPECT_EQ(std::vector<unsigned char>(rs->generator + 18, rs->generator + 21), tail);
}

TEST(ReedSolomon, RootStepInverseUndoesTheStep)
{
    codec_ptr h(init_rs_char(8, 0x187, 112, 11, 32));
    ASSERT_TRUE(h);
    auto* rs = static_cast<sx_rs_codec*>(h.get());
    // 11 * 116 = 1276 = 5 * 255 + 1, so the product leaves 1 modulo the block length.
    EXPECT_EQ((11 * rs->root_step_inverse) % 255, 1);
    EXPECT_EQ(rs->root_step_inverse, 116);
}

TEST(ReedSolomon, RefusesBadParameters)
{
    // Each entry should break one rule and be sound otherwise. 0x100 turns x^8 into 0, and 0x101
    // turns it into 1, so x repeats after 8 steps instead of 255. Steps 3, 5, 17 and 51 share a
    // factor with 255 = 3 * 5 * 17, and 3 and 5 share one with 15.
    const code bad[] = {
        {9, 0x211, 1, 1, 4},                        // more than 8 bits
        {8, 0x11d, 256, 1, 4},                      // first root of 2^m
        {8, 0x11d, 1, 256, 4},                      // root step of 2^m
        {8, 0x11d, 1, 0, 4},                        // root step 0
        {8, 0x11d, 1, 1, 256},                      // 2^m parity symbols
        {4, 0x13, 1, 1, 16},   {8, 0x100, 1, 1, 4}, // register never returns to 1
        {8, 0x101, 1, 1, 4},   {8, 0x11d, 1, 3, 4}, // steps without an inverse modulo 255
        {8, 0x11d, 1, 5, 4},   {8, 0x11d, 1, 17, 4},
        {8, 0x11d, 1, 51, 4},  {4, 0x13, 1, 3, 4}, // ... modulo 15
        {4, 0x13, 1, 5, 4},
    };
    for (const code& c : bad) {
        SCOPED_TRACE(describe(c));
        EXPECT_EQ(init_rs_char(c.bits, c.poly, c.first_root, c.root_step, c.parity), nullptr);
    }
}

namespace {

// Polynomials over GF(2) as bit masks, bit i for x^i.
int degree(uint32_t p)
{
    // Starting at -1 gives the zero polynomial a degree below that of every other; 0x13 has degree
    // 4.
    int d = -1;
    for (; p != 0; p >>= 1)
        d++;
    return d;
}

// Each step cancels the top bit of a, so the degree falls until it is below that of p. p must not
// be zero, or the loop would not end. Example: 0x10 modulo 0x13 is 0x3, that is x^4 = x + 1.
uint32_t poly_mod(uint32_t a, uint32_t p)
{
    const int dp = degree(p);
    for (int d = degree(a); d >= dp; d = degree(a))
        a ^= p << (d - dp);
    return a;
}

// Shift-and-add multiplication in which XOR is the addition. Reducing a after each shift keeps it
// below the degree of p, so it cannot outgrow 32 bits.
uint32_t poly_mulmod(uint32_t a, uint32_t b, uint32_t p)
{
    uint32_t r = 0;
    for (; b != 0; b >>= 1, a = poly_mod(a << 1, p))
        if (b & 1)
            r ^= a;
    return poly_mod(r, p);
}

// x^e modulo p by squaring.
uint32_t x_power(uint64_t e, uint32_t p)
{
    // b runs through x, x^2, x^4 and so on, and r collects those whose bit is set in e: for e = 5
    // it takes x and x^4.
    uint32_t r = poly_mod(1, p), b = poly_mod(2, p);
    for (; e != 0; e >>= 1, b = poly_mulmod(b, b, p))
        if (e & 1)
            r = poly_mulmod(r, b, p);
    return r;
}

// Primitive: irreducible (no factor of degree 1 to m / 2, by trial division)
// and x of order 2^m - 1 (x^(2^m - 1) = 1, x^((2^m - 1) / q) != 1 for every
// prime q dividing it).
bool primitive(uint32_t p)
{
    const int m = degree(p);
    // Starts at 2, the polynomial x. Stopping at m / 2 is enough, because a factor of higher
    // degree leaves a cofactor of lower degree. For m = 8 this tries 2 to 31.
    for (uint32_t f = 2; degree(f) <= m / 2; f++)
        if (poly_mod(p, f) == 0)
            return false;
    const uint64_t order = (uint64_t(1) << m) - 1;
    if (x_power(order, p) != 1)
        return false;
    // Dividing out each q completely means that only primes can still divide rest: 255 gives 3, 5
    // and 17.
    uint64_t rest = order;
    for (uint64_t q = 2; q <= rest; q++) {
        if (rest % q != 0)
            continue;
        while (rest % q == 0)
            rest /= q;
        // If the order of x is a proper divisor of 2^m - 1, it divides (2^m - 1) / q for some
        // prime q. For 0x11b, which is irreducible, x has order 51 = 255 / 5, so q = 5 rejects it.
        if (x_power(order / q, p) == 1)
            return false;
    }
    return true;
}

} // namespace

// Every polynomial of degree 3, 4 and 8 (bit m set, all lower bits, even
// ones too): a codec exactly for the primitive ones, and each of those
// codecs corrects a single error at every position.
TEST(ReedSolomon, BuildsACodecExactlyForPrimitiveFieldPolynomials)
{
    // The counts work out as phi(7) / 3 = 6 / 3 = 2, phi(15) / 4 = 8 / 4 = 2 and phi(255) / 8 =
    // 128 / 8 = 16.
    const struct {
        unsigned bits;
        int primitive_count; // phi(2^m - 1) / m
    } fields[] = {{3, 2}, {4, 2}, {8, 16}};
    std::mt19937 rng(5);
    for (const auto& f : fields) {
        const unsigned nn = (1u << f.bits) - 1;
        int accepted = 0;
        for (unsigned poly = 1u << f.bits; poly < 2u << f.bits; poly++) {
            // Two parity symbols are the fewest that correct one error at an unknown position.
            const code c{f.bits, poly, 1, 1, 2};
            SCOPED_TRACE(describe(c));
            codec_ptr h = make(c);
            const bool want = primitive(poly);
            ASSERT_EQ(want, h != nullptr);
            if (!h)
                continue;
            accepted++;
            const auto word = codeword(h.get(), rng);
            for (unsigned pos = 0; pos < nn; pos++) {
                auto received = word;
                received[pos] ^= static_cast<unsigned char>(1 + rng() % nn);
                // One slot per parity symbol. No erasures are passed in, so the list serves purely
                // as output here.
                int where[2] = {-1, -1};
                ASSERT_EQ(1, decode_rs_char(h.get(), received.data(), where, 0)) << pos;
                ASSERT_EQ(word, received) << pos;
                EXPECT_EQ(int(pos), where[0]);
            }
        }
        EXPECT_EQ(f.primitive_count, accepted) << f.bits;
    }
}

TEST(ReedSolomon, ZeroParityCodeEncodesNothingAndDecodesToZero)
{
    codec_ptr h(init_rs_char(4, 0x13, 1, 1, 0));
    ASSERT_TRUE(h);
    std::vector<unsigned char> block(15, 7);
    // A marker value: it must survive the call, which shows that no parity symbol is written.
    unsigned char parity = 0xAA;
    encode_rs_char(h.get(), block.data(), &parity);
    EXPECT_EQ(parity, 0xAA);
    // A null list is accepted when the erasure count is zero.
    EXPECT_EQ(decode_rs_char(h.get(), block.data(), nullptr, 0), 0);
    EXPECT_EQ(block, std::vector<unsigned char>(15, 7));
}

TEST(ReedSolomon, ZeroDataHasZeroParityAndCodeWordsDecodeUntouched)
{
    for (const code& c : codes) {
        SCOPED_TRACE(describe(c));
        codec_ptr h = make(c);
        const int nn = (1 << c.bits) - 1;
        std::vector<unsigned char> block(nn, 0);
        // Non-zero filler makes sure the zeros checked below were written by the encoder and not
        // left from initialization.
        std::fill(block.end() - c.parity, block.end(), 0x55);
        encode_rs_char(h.get(), block.data(), block.data() + nn - c.parity);
        EXPECT_EQ(block, std::vector<unsigned char>(nn, 0));
        std::mt19937 rng(1);
        auto word = codeword(h.get(), rng);
        auto copy = word;
        // -7 is no valid position, so a write to the list would show even though the decoder
        // reports zero corrections.
        std::vector<int> positions(c.parity, -7);
        EXPECT_EQ(decode_rs_char(h.get(), copy.data(), positions.data(), 0), 0);
        EXPECT_EQ(copy, word);
        EXPECT_EQ(positions, std::vector<int>(c.parity, -7));
    }
}

// Errors and erasures within reach: 2e + s <= parity symbols, every erased
// symbol wrong as well.
TEST(ReedSolomon, CorrectsEveryPatternWithinReach)
{
    std::mt19937 rng(2026);
    for (const code& c : codes) {
        SCOPED_TRACE(describe(c));
        codec_ptr h = make(c);
        const int nn = (1 << c.bits) - 1;
        const int np = static_cast<int>(c.parity);
        for (int trial = 0; trial < 1500; trial++) {
            const int s = std::uniform_int_distribution<int>(0, np)(rng);
            // Each error costs two parity symbols and each erasure one. With np = 32 and s = 5, e
            // goes up to 13, since 2 * 13 + 5 = 31.
            const int e = std::uniform_int_distribution<int>(0, (np - s) / 2)(rng);
            auto word = codeword(h.get(), rng);
            auto received = word;
            const damage d(received.data(), nn, s, e, rng);
            std::unique_ptr<int[]> list(new int[np]);
            std::copy(d.erasures.begin(), d.erasures.end(), list.get());
            const int n = decode_rs_char(h.get(), received.data(), list.get(), s);
            // Erased symbols count as corrections because each of them was really damaged. The sum
            // never exceeds np, so the reported positions fit in the list.
            ASSERT_EQ(n, e + s) << "trial " << trial << " e=" << e << " s=" << s;
            ASSERT_EQ(received, word) << "trial " << trial;
            // Comparing as sets leaves the order of reported positions open, while a repeated or
            // missing position still fails.
            EXPECT_EQ(std::set<int>(list.get(), list.get() + n), d.positions) << "trial " << trial;
        }
    }
}

// Beyond reach the decoder gives -1 with the block and the list as they
// were, or claims a code word; it writes nothing outside either (the
// buffers are exactly sized, so AddressSanitizer sees any stray write).
TEST(ReedSolomon, BeyondReachFailsCleanlyOrGivesACodeWord)
{
    std::mt19937 rng(7);
    for (const code& c : codes) {
        SCOPED_TRACE(describe(c));
        codec_ptr h = make(c);
        const int nn = (1 << c.bits) - 1;
        const int np = static_cast<int>(c.parity);
        int failures = 0;
        for (int trial = 0; trial < 600; trial++) {
            auto word = codeword(h.get(), rng);
            const int s = std::uniform_int_distribution<int>(0, np)(rng);
            // The smallest e with 2e + s > np: for np = 32 and s = 5 it is 14, since 28 + 5 = 33.
            const int e_min = (np - s) / 2 + 1;
            // The cap at nn - s leaves enough distinct positions for the damage loop to finish.
            const int e_max = std::min(nn - s, e_min + 8);
            if (e_min > e_max)
                continue;
            const int e = std::uniform_int_distribution<int>(e_min, e_max)(rng);
            std::unique_ptr<unsigned char[]> received(new unsigned char[nn]);
            std::copy(word.begin(), word.end(), received.get());
            const damage d(received.get(), nn, s, e, rng);
            const std::vector<unsigned char> before(received.get(), received.get() + nn);
            std::unique_ptr<int[]> list(new int[np]);
            // Fills the entries beyond the s erasures too, so the whole list has defined values to
            // compare after a failure.
            std::fill(list.get(), list.get() + np, -5);
            std::copy(d.erasures.begin(), d.erasures.end(), list.get());
            const std::vector<int> list_before(list.get(), list.get() + np);
            const int n = decode_rs_char(h.get(), received.get(), list.get(), s);
            if (n == -1) {
                failures++;
                EXPECT_EQ(std::vector<unsigned char>(received.get(), received.get() + nn), before);
                EXPECT_EQ(std::vector<int>(list.get(), list.get() + np), list_before);
            } else {
                ASSERT_GE(n, 0);
                ASSERT_LE(n, np);
                // With this much damage the decoder may land on a different code word, so the
                // result is tested for being a code word and not for equality with the original.
                EXPECT_TRUE(is_codeword(h.get(), received.get())) << "trial " << trial;
                for (int i = 0; i < n; i++) {
                    EXPECT_GE(list[i], 0);
                    EXPECT_LT(list[i], nn);
                }
            }
        }
        // A failure is demanded only of codes longer than 7 symbols; the two shortest may claim a
        // code word every time.
        if (nn > 7) {
            EXPECT_GT(failures, 0);
        }
    }
}

TEST(ReedSolomon, InvalidErasuresAreRefusedWithNothingTouched)
{
    codec_ptr h(init_rs_char(8, 0x11d, 0, 1, 20));
    std::mt19937 rng(3);
    auto word = codeword(h.get(), rng);
    word[10] ^= 1; // not a code word, so a decode would change it
    struct erasure_case {
        const char* what;
        std::vector<int> positions;
        int count;
        bool null_list;
    };
    // The codec has 20 parity symbols and positions 0 to 254, so 21 and 255 are the first values
    // out of range. Position 10 really is damaged, which leaves the repetition as the only fault
    // of the last case.
    const erasure_case cases[] = {
        {"negative count", {}, -1, false},
        {"more than the parity count", std::vector<int>(21, 0), 21, false},
        {"null list with erasures", {}, 2, true},
        {"position before the block", {-1}, 1, false},
        {"position after the block", {255}, 1, false},
        {"repeated position", {10, 10}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto block = word;
        std::vector<int> list = c.positions;
        // Room for the largest count, 21, keeps each non-null list as long as its count claims,
        // and the -9 filler reveals writes past the given positions.
        list.resize(21, -9);
        const auto list_before = list;
        int r = decode_rs_char(h.get(), block.data(), c.null_list ? nullptr : list.data(), c.count);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(block, word);
        EXPECT_EQ(list, list_before);
    }
}

namespace {
// A final newline adds no empty last line, so program output can be compared with a plain list of
// lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

TEST(Fecprobe, PassesEveryCodeAndExitsZero)
{
    auto r = sxtest::run_child({std::string(SX_BINARY_DIR) + "/sigmill-core/fecprobe"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The pairs are (2^m - 1, 2^m - 1 - parity) for the first eight entries of codes. (255,223)
    // appears twice because two 8-bit codes have 32 parity symbols; the ATSC code is not among
    // them.
    const std::vector<std::string> want{
        "Testing (3,2) RS codec...OK",     "Testing (7,5) RS codec...OK",
        "Testing (15,11) RS codec...OK",   "Testing (31,25) RS codec...OK",
        "Testing (63,55) RS codec...OK",   "Testing (127,117) RS codec...OK",
        "Testing (255,223) RS codec...OK", "Testing (255,223) RS codec...OK",
        "All codec tests passed!",
    };
    // Compares the complete output, so an additional diagnostic line fails the test even if every
    // code reports OK.
    EXPECT_EQ(lines_of(r.out), want);
}

// The same program built with a decoder that never corrects anything.
TEST(Fecprobe, ReportsFailuresAndExitsOne)
{
    auto r = sxtest::run_child({SX_FECPROBE_BROKEN});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out.find("All codec tests passed!"), std::string::npos);
    // (3,2) corrects nothing, so only error-free blocks are tried there.
    EXPECT_EQ(r.out.rfind("OK"), r.out.find("OK"));
    // Ties the single OK to the first line of output. It also rules out the case where neither
    // search above found one and the two results were equal for that reason.
    EXPECT_EQ(r.out.find("Testing (3,2) RS codec...OK\n"), 0u);
    // (7,5) has two parity symbols and so is tried with one error, where the stub's constant 0
    // contradicts the true count.
    EXPECT_NE(r.out.find("Testing (7,5) RS codec...(7,5): decoder says 0 errors, true number is 1"),
              std::string::npos)
        << r.out;
    // The program must also report the data left wrong, separately from the wrong error count.
    EXPECT_NE(r.out.find(" uncorrected errors! output ^ input:"), std::string::npos);
}
