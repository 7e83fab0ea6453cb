/*
 * Checks a rate 1/2, constraint length 7 convolutional encoder and its soft-decision decoder. The
 * encoder is held against a bit-by-bit reference; the decoder is tested by round trips, by
 * splitting its calls and by error rates in noise, with libfec as a second decoder where it is
 * built in. Data passes from encode_block through to_soft to decode_block, 16 symbols for each
 * byte, and comes back ccsds_k7::decode_delay_bytes late. Both blocks keep state between calls, so
 * the helpers make a new one each time.
 */
#include <ccsds_k7_code.h>
#include <sx_decode_ccsds_27_fb.h>
#include <sx_encode_ccsds_27_bb.h>

#include <gtest/gtest.h>

#ifdef SX_HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Holds packed data as well as code symbols; in the second case each element is a single 0 or 1.
typedef std::vector<unsigned char> bytes;

// The code written out from its definition: generators 171 and 133 (octal),
// taps read from the newest bit (the generator's top octal digit is the
// newest input), the 133 output inverted, 171 first.
bytes brute_force_encode(const bytes& data)
{
    const int g171[7] = {1, 1, 1, 1, 0, 0, 1}; // coefficients of D^0 .. D^6
    const int g133[7] = {1, 0, 1, 1, 0, 1, 1};
    // Starts at zero and is carried from byte to byte. A zero register gives the pair 0, 1 because
    // of the inversion, so zero data does not encode to constant symbols.
    int reg[7] = {0}; // reg[k] = the input k bits ago
    bytes out;
    for (unsigned char byte : data) {
        for (int b = 7; b >= 0; b--) {
            // Runs from the oldest bit down, so that each value is moved before it is overwritten.
            for (int k = 6; k > 0; k--)
                reg[k] = reg[k - 1];
            reg[0] = (byte >> b) & 1;
            int p = 0, q = 0;
            for (int k = 0; k < 7; k++) {
                p ^= reg[k] & g171[k];
                q ^= reg[k] & g133[k];
            }
            out.push_back((unsigned char)p);
            out.push_back((unsigned char)(q ^ 1));
        }
    }
    return out;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on each platform.
bytes random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    bytes v(n);
    for (auto& b : v)
        b = (unsigned char)(gen() & 0xff);
    return v;
}

bytes encode_block(const bytes& data, int calls = 1)
{
    auto enc = sx_make_encode_ccsds_27_bb();
    bytes out(data.size() * 16);
    size_t at = 0;
    for (int c = 0; c < calls; c++) {
        // Cuts the data into nearly equal parts: 257 bytes in 7 calls end at 36, 73, 110, 146,
        // 183, 220 and 257. The last end is the full size, so nothing is left over.
        const size_t end = data.size() * size_t(c + 1) / size_t(calls);
        std::vector<const void*> ins{data.data() + at};
        std::vector<void*> outs{out.data() + at * 16};
        EXPECT_EQ(int((end - at) * 16), enc->work(int((end - at) * 16), ins, outs));
        at = end;
    }
    return out;
}

// Soft symbols of the decoder's polarity: +1 for a code symbol 1.
std::vector<float> to_soft(const bytes& symbols, double sigma, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<float> soft;
    for (unsigned char s : symbols)
        soft.push_back(float((s ? 1.0 : -1.0) + (sigma > 0 ? noise(gen) : 0.0)));
    return soft;
}

// Expects a multiple of 16 symbols. The result still has the decoder's delay at its front, which
// callers have to skip.
bytes decode_block(const std::vector<float>& soft)
{
    auto dec = sx_make_decode_ccsds_27_fb();
    bytes out(soft.size() / 16);
    std::vector<const void*> ins{soft.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(out.size()), dec->work(int(out.size()), ins, outs));
    return out;
}

// Counts differing bits, not bytes: 0xff against 0xfc adds 2. Both inputs must reach from + n.
size_t bit_errors(const bytes& a, const bytes& b, size_t from, size_t n)
{
    size_t e = 0;
    for (size_t i = from; i < from + n; i++)
        e += size_t(__builtin_popcount(unsigned(a[i] ^ b[i])));
    return e;
}

} // namespace

TEST(Ccsds27, EncoderMatchesTheCodeDefinition)
{
    auto enc = sx_make_encode_ccsds_27_bb();
    EXPECT_EQ("encode_ccsds_27_bb", enc->name());
    EXPECT_DOUBLE_EQ(16.0, enc->relative_rate());
    // Impulse: one 1 bit then zeros shows both generators (the 133 output
    // inverted).
    bytes impulse{0x80, 0x00};
    const bytes got = encode_block(impulse);
    ASSERT_EQ(32u, got.size());
    EXPECT_EQ(brute_force_encode(impulse), got);
    const bytes g171{1, 1, 1, 1, 0, 0, 1}, g133{1, 0, 1, 1, 0, 1, 1};
    // Pair k holds the coefficients of D^k, as the single 1 has moved k places along the register
    // by then.
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(g171[size_t(k)], got[size_t(2 * k)]) << k;
        EXPECT_EQ(g133[size_t(k)] ^ 1, got[size_t(2 * k + 1)]) << k;
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        const bytes data = random_bytes(257, seed);
        const bytes want = brute_force_encode(data);
        EXPECT_EQ(want, encode_block(data, 1));
        EXPECT_EQ(want, encode_block(data, 7)); // the state carries over
    }
}

TEST(Ccsds27, DecoderQuantisesAndPaces)
{
    const float in[] = {1.0f, -1.0f, 0.0f, 2.0f, -2.0f, 0.005f, NAN};
    // The values fit 128 + 100 * x: 1.0 gives 228 and -1.0 gives 28. 2.0 would be 328 and is held
    // at 255, -2.0 at 0. NaN becomes the undecided middle, 128.
    const unsigned char want[] = {228, 28, 128, 255, 0, 128, 128};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; i++)
        EXPECT_EQ(want[i], sx_decode_ccsds_27_fb::quantize(in[i])) << in[i];
    auto dec = sx_make_decode_ccsds_27_fb();
    EXPECT_EQ("decode_ccsds_27_fb", dec->name());
    EXPECT_DOUBLE_EQ(1.0 / 16, dec->relative_rate());
    for (int n : {1, 3, 10}) {
        std::vector<float> soft(size_t(16 * n), 1.0f);
        // One byte more than asked for, as a guard against writing too far.
        bytes out(size_t(n) + 1, 0x5a);
        std::vector<const void*> ins{soft.data()};
        std::vector<void*> outs{out.data()};
        EXPECT_EQ(n, dec->work(n, ins, outs));
        EXPECT_EQ(0x5a, out.back()); // exactly n bytes
    }
}

TEST(Ccsds27, NoiselessRoundTripAfterTheDelay)
{
    const size_t d = ccsds_k7::decode_delay_bytes;
    const bytes data = random_bytes(400, 9);
    bytes padded = data;
    // The decoder returns each byte d bytes late; without d bytes of padding the last d data bytes
    // would never come out.
    padded.insert(padded.end(), d, 0);
    const bytes out = decode_block(to_soft(encode_block(padded), 0, 0));
    ASSERT_EQ(padded.size(), out.size());
    EXPECT_EQ(data, bytes(out.begin() + long(d), out.end()));
    // Split over many calls the decoder gives the same bytes.
    auto dec = sx_make_decode_ccsds_27_fb();
    const std::vector<float> soft = to_soft(encode_block(padded), 0.3, 4);
    bytes split(padded.size());
    for (size_t at = 0; at < split.size();) {
        // The sizes run 1, 2, 4, 3 and then repeat. The result is compared with a single call on
        // the same noisy symbols, not with the data, so bit errors would not matter here.
        const size_t n = std::min<size_t>(split.size() - at, 1 + at % 5);
        std::vector<const void*> ins{soft.data() + at * 16};
        std::vector<void*> outs{split.data() + at};
        dec->work(int(n), ins, outs);
        at += n;
    }
    EXPECT_EQ(decode_block(soft), split);
}

TEST(Ccsds27, AwgnBitErrorRates)
{
    const size_t nbytes = 125000 + 8; // 10^6 data bits
    const size_t d = ccsds_k7::decode_delay_bytes;
    const bytes data = random_bytes(nbytes, 77);
    const bytes symbols = encode_block(data);
    struct Point {
        double ebn0_db;
        double our_ber;
    };
    std::vector<Point> points;
    for (double ebn0_db : {3.0, 4.5}) {
        // BPSK of unit symbols at rate 1/2: sigma^2 = 1 / (Eb/N0).
        const double sigma = std::sqrt(1.0 / std::pow(10.0, ebn0_db / 10.0));
        const std::vector<float> soft = to_soft(symbols, sigma, 1234);
        const bytes out = decode_block(soft);
        const size_t n = nbytes - 8;
        // Dropping d bytes lines shifted[i] up with data[i]. The last 8 data bytes stay out of the
        // count.
        bytes shifted(out.begin() + long(d), out.end());
        const double our = double(bit_errors(shifted, data, 0, n - d)) / double((n - d) * 8);
        points.push_back({ebn0_db, our});
#ifdef SX_HAVE_LIBFEC
        // The same quantised symbols through libfec's decoder (its symbols:
        // 0 for a certain 0, 255 for a certain 1; its pairs in the order of
        // its polynomials, 0x6d then 0x4f, neither inverted).
        bytes fec_syms;
        for (size_t i = 0; i < soft.size(); i += 2) {
            // Swaps each pair and undoes the inversion. Soft values 1 and -1 quantise to 228 and
            // 28 and are passed on as 227, 228.
            fec_syms.push_back(uint8_t(255 - sx_decode_ccsds_27_fb::quantize(soft[i + 1])));
            fec_syms.push_back(sx_decode_ccsds_27_fb::quantize(soft[i]));
        }
        const unsigned nbits = unsigned(nbytes * 8);
        void* vp = create_viterbi27(int(nbits));
        ASSERT_NE(nullptr, vp);
        init_viterbi27(vp, 0);
        update_viterbi27_blk(vp, fec_syms.data(), int(nbits));
        bytes fec_out(nbytes);
        // Names state 0 as the end, which random data need not reach. Errors from that gather at
        // the very end, in the bytes left out of the count. This output has no delay, so it is not
        // shifted.
        chainback_viterbi27(vp, fec_out.data(), nbits, 0);
        delete_viterbi27(vp);
        const double fec = double(bit_errors(fec_out, data, 0, n - d)) / double((n - d) * 8);
        std::printf("Eb/N0 %.1f dB: BER %.3g (libfec %.3g)\n", ebn0_db, our, fec);
        if (ebn0_db == 3.0) {
            // The 1e-6 is about one bit in the million, so that a count of zero from libfec does
            // not demand zero here.
            EXPECT_LE(our, 2.0 * fec + 1e-6);
        }
#endif
    }
    EXPECT_LT(points[1].our_ber, 1e-4);
}

#ifdef SX_HAVE_LIBFEC
TEST(Ccsds27, LibfecDecodesOurEncoderNoiseless)
{
    bytes data = random_bytes(300, 5);
    // Eight zero bits are more than the six needed to clear the encoder's memory, so the end state
    // passed to chainback_viterbi27 is the true one.
    data.insert(data.end(), 1, 0); // tail: the code ends in state 0
    const bytes symbols = encode_block(data);
    bytes fec_syms;
    for (size_t i = 0; i < symbols.size(); i += 2) {
        fec_syms.push_back(uint8_t((symbols[i + 1] ^ 1) ? 255 : 0));
        fec_syms.push_back(uint8_t(symbols[i] ? 255 : 0));
    }
    const unsigned nbits = unsigned(data.size() * 8);
    void* vp = create_viterbi27(int(nbits));
    init_viterbi27(vp, 0);
    update_viterbi27_blk(vp, fec_syms.data(), int(nbits));
    bytes out(data.size());
    chainback_viterbi27(vp, out.data(), nbits, 0);
    delete_viterbi27(vp);
    // The last byte holds the tail that returns the code to state 0.
    out.pop_back();
    data.pop_back();
    EXPECT_EQ(data, out);
}
#endif
