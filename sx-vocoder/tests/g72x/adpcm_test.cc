#include "../vocoder_support.h"
#include "g72x.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

typedef int (*coder_fn)(int, int, g72x_state*);

struct rate {
    const char* kbit;
    int bits;
    coder_fn enc, dec;
    int au_encoding; // Sun audio file encoding number
} rates[] = {{"24", 3, g723_24_encoder, g723_24_decoder, 25},
             {"32", 4, g721_encoder, g721_decoder, 23},
             {"40", 5, g723_40_encoder, g723_40_decoder, 26}};

std::vector<int> encode(const rate& r, const std::vector<short>& in, int coding = 3)
{
    g72x_state s;
    g72x_init_state(&s);
    std::vector<int> codes;
    for (short x : in)
        codes.push_back(r.enc(x, coding, &s));
    return codes;
}

std::vector<int> decode(const rate& r, const std::vector<int>& codes, int coding = 3)
{
    g72x_state s;
    g72x_init_state(&s);
    std::vector<int> out;
    for (int c : codes)
        out.push_back(r.dec(c, coding, &s));
    return out;
}

std::vector<short> noise(int n, int seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0, 6000);
    std::vector<short> v(n);
    for (short& x : v)
        x = static_cast<short>(std::max(-32768.0, std::min(32767.0, d(gen))));
    return v;
}

// Codes packed as libavcodec's big-endian G.726 stream: earliest code in
// the high bits.
std::vector<int> unpack_msb_first(const std::vector<uint8_t>& bytes, int bits)
{
    std::vector<int> codes;
    uint32_t acc = 0;
    int n = 0;
    for (uint8_t b : bytes) {
        acc = (acc << 8) | b;
        n += 8;
        while (n >= bits) {
            codes.push_back((acc >> (n - bits)) & ((1 << bits) - 1));
            n -= bits;
        }
    }
    return codes;
}

// Codes packed as Sun audio files hold them: earliest code in the low bits.
std::vector<uint8_t> pack_lsb_first(const std::vector<int>& codes, int bits)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int n = 0;
    for (int c : codes) {
        acc |= uint32_t(c) << n;
        n += bits;
        while (n >= 8) {
            out.push_back(acc & 0xFF);
            acc >>= 8;
            n -= 8;
        }
    }
    return out;
}

void put_be32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((x >> s) & 0xFF);
}

} // namespace

TEST(Adpcm, RefusedSelectorsAndEdgeCases)
{
    std::vector<short> in = noise(200, 5);
    for (const rate& r : rates) {
        SCOPED_TRACE(r.kbit);
        std::vector<int> plain = encode(r, in);
        // A refused input coding returns -1 and leaves the state alone.
        g72x_state s;
        g72x_init_state(&s);
        for (size_t k = 0; k < in.size(); k++) {
            EXPECT_EQ(-1, r.enc(in[k], 0, &s));
            EXPECT_EQ(-1, r.enc(in[k], 4, &s));
            ASSERT_EQ(plain[k], r.enc(in[k], 3, &s)) << k;
        }
        // A refused output coding returns -1 but advances the state as 3 does;
        // only the low code bits are read.
        std::vector<int> want = decode(r, plain);
        g72x_state a, b;
        std::memset(&a, 0, sizeof a);
        std::memset(&b, 0, sizeof b);
        g72x_init_state(&a);
        g72x_init_state(&b);
        for (size_t k = 0; k < plain.size(); k++) {
            EXPECT_EQ(-1, r.dec(plain[k], k % 2 ? 0 : 4, &a));
            ASSERT_EQ(want[k], r.dec(plain[k] | (1 << r.bits) | 0x80, 3, &b)) << k;
        }
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
        // Samples 4k .. 4k + 3 are one input; decoded samples are multiples of 4.
        EXPECT_EQ(encode(r, {0, 1, 2, 3, 4, 5, 6, 7}), encode(r, {0, 0, 0, 0, 4, 4, 4, 4}));
        for (int v : want)
            ASSERT_EQ(0, v % 4);
        // Encoding split into several runs over one state gives the same codes.
        g72x_init_state(&s);
        std::vector<int> split;
        for (size_t k = 0; k < in.size(); k++)
            split.push_back(r.enc(in[k], 3, &s));
        EXPECT_EQ(plain, split);
    }
}

// libavcodec's G.726 differs from G.726 in three roundings; the codec built
// with exactly those (the helper program) equals libavcodec bit for bit on
// speech and noise, codes and decoded samples, at every rate, while the
// library's own codec follows G.726 and so differs. Inputs are multiples of
// 4, where libavcodec's division and the coder's shift agree.
TEST(Adpcm, DiffersFromLibavcodecOnlyInItsThreeRoundings)
{
    VOC_REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    VOC_REQUIRE_PROGRAM("espeak-ng", "espeak-ng");
    VOC_REQUIRE_PROGRAM("sox", "sox");
    std::vector<short> sp = voctest::speech("adpcm_av");
    std::vector<short> ns = noise(20000, 9);
    for (auto* sig : {&sp, &ns})
        for (short& x : *sig)
            x = static_cast<short>(x & ~3);
    const std::string in = voctest::data_file("adpcm_av.in.raw");
    const std::string stream = voctest::data_file("adpcm_av.g726");
    const std::string ours = voctest::data_file("adpcm_av.codes");
    const std::string decoded = voctest::data_file("adpcm_av.dec");
    for (const std::vector<short>* sig : {&sp, &ns}) {
        voctest::write_raw(in, *sig);
        for (const rate& r : rates) {
            SCOPED_TRACE(std::string(r.kbit) + (sig == &sp ? " speech" : " noise"));
            ASSERT_EQ(0, voctest::run(std::string("ffmpeg -y -loglevel error -f s16le -ar 8000 "
                                                  "-ac 1 -i '") +
                                      in + "' -c:a g726 -b:a " + r.kbit + "k -f g726 '" + stream +
                                      "'"));
            std::vector<int> av = unpack_msb_first(voctest::read_raw<uint8_t>(stream), r.bits);
            av.resize(sig->size()); // the last byte may hold padding

            ASSERT_EQ(0, voctest::run(std::string(G72X_LIBAVCODEC_TOOL) + " " + r.kbit + " enc '" +
                                      in + "' '" + ours + "'"));
            std::vector<uint8_t> tool = voctest::read_raw<uint8_t>(ours);
            EXPECT_EQ(av, std::vector<int>(tool.begin(), tool.end()));

            ASSERT_EQ(0, voctest::run(std::string("ffmpeg -y -loglevel error -f g726 -code_size ") +
                                      std::to_string(r.bits) + " -sample_rate 8000 -i '" + stream +
                                      "' -f s16le '" + decoded + "'"));
            std::vector<short> av_dec = voctest::read_raw<short>(decoded);
            av_dec.resize(sig->size());
            std::vector<uint8_t> av_codes(av.begin(), av.end());
            voctest::write_raw(ours, av_codes);
            ASSERT_EQ(0, voctest::run(std::string(G72X_LIBAVCODEC_TOOL) + " " + r.kbit + " dec '" +
                                      ours + "' '" + decoded + "'"));
            std::vector<short> tool_dec = voctest::read_raw<short>(decoded);
            EXPECT_EQ(av_dec, tool_dec);

            EXPECT_NE(av, encode(r, *sig)) << "the G.726 roundings were expected to show";
        }
    }
    for (const std::string& f : {in, stream, ours, decoded})
        std::remove(f.c_str());
}

// sox reads our codes from Sun audio files and decodes them; its decoder
// agrees with ours sample for sample except at a few isolated samples, all
// where the scale factor is above 4096 with the speed control unlocked
// (ap >= 256, y = yu); those do not carry into the following samples.
TEST(Adpcm, SoxDecodesOurCodesToOurSamples)
{
    VOC_REQUIRE_PROGRAM("sox", "sox");
    VOC_REQUIRE_PROGRAM("espeak-ng", "espeak-ng");
    std::vector<short> sp = voctest::speech("adpcm_sox");
    const std::string au = voctest::data_file("adpcm_sox.au");
    const std::string raw = voctest::data_file("adpcm_sox.raw");
    for (const rate& r : rates) {
        SCOPED_TRACE(r.kbit);
        std::vector<int> codes = encode(r, sp);
        std::vector<int> want;
        std::vector<bool> large_unlocked;
        g72x_state st;
        g72x_init_state(&st);
        for (int c : codes) {
            g72x_state before = st;
            large_unlocked.push_back(step_size(&before) > 4096 && before.ap >= 256);
            want.push_back(r.dec(c, 3, &st));
        }
        std::vector<uint8_t> body = pack_lsb_first(codes, r.bits);
        std::vector<uint8_t> file = {'.', 's', 'n', 'd'};
        put_be32(file, 28);
        put_be32(file, static_cast<uint32_t>(body.size()));
        put_be32(file, r.au_encoding);
        put_be32(file, 8000);
        put_be32(file, 1);
        put_be32(file, 0); // empty annotation
        file.insert(file.end(), body.begin(), body.end());
        voctest::write_raw(au, file);
        ASSERT_EQ(0, voctest::run("sox -D '" + au + "' -t raw -e signed -b 16 '" + raw + "'"));
        std::vector<short> got = voctest::read_raw<short>(raw);
        ASSERT_GE(got.size() + 8 / r.bits + 1, want.size());
        size_t n = std::min(got.size(), want.size());
        int differ = 0;
        for (size_t k = 0; k < n; k++) {
            if (got[k] != static_cast<short>(want[k])) {
                EXPECT_TRUE(large_unlocked[k]) << "sample " << k;
                differ++;
            }
        }
        EXPECT_LE(differ, int(n / 1000));
    }
    std::remove(au.c_str());
    std::remove(raw.c_str());
}
