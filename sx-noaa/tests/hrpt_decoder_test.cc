/*
 * Feeds word streams to the decoder in a small flow graph and compares its whole standard error
 * text with the expected lines and totals. Most streams come from the generator through
 * words_of(); the field test builds its frame by hand to set single bits.
 */
#include "hrpt_support.h"

#include <noaa_hrpt_decoder.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Decodes the words; returns everything written to the standard error
// stream, the totals of the block's destruction included.
std::string decode(const std::vector<uint16_t>& words, bool verbose, int max_noutput = 100000)
{
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the graph and its decoder before the text is fetched; otherwise
        // the totals, printed by the destructor, would be missing.
        sx_top_block_sptr tb = sx_make_top_block("decoder");
        std::vector<short> s(words.begin(), words.end());
        tb->connect(sx_make_vector_source_s(s, false, 1), 0, noaa_make_hrpt_decoder(verbose, false),
                    0);
        tb->run(max_noutput);
    }
    return testing::internal::GetCapturedStderr();
}

std::vector<uint16_t> words_of(const std::string& name, int n, const std::string& options = "")
{
    hrpttest::generate(name, n, options);
    return sxtest::read_vector<uint16_t>(name + ".words");
}

} // namespace

TEST(HrptDecoder, VerboseLinesAndTotalsByteForByte)
{
    std::vector<uint16_t> w = words_of("decode_lines", 4);
    // 11090 is not a multiple of 7, so small calls also cross frame boundaries, and the text must
    // still be the same.
    for (int m : {7, 100000})
        EXPECT_EQ(hrpttest::lines(4) + hrpttest::totals(4, 0), decode(w, true, m)) << m;
}

TEST(HrptDecoder, SequenceErrors)
{
    // After 1 the decoder expects 2, so 3 is marked and counted. A first frame numbered 2 is no
    // error.
    struct Case {
        const char* mfnums;
        int errors;
        std::string want;
    } cases[] = {
        {"1,3", 1, hrpttest::line(0, 1, false, 0) + hrpttest::line(1, 3, true, 40000000)},
        {"2,3", 0, hrpttest::line(0, 2, false, 0) + hrpttest::line(1, 3, false, 40000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mfnums);
        std::vector<uint16_t> w = words_of("decode_seq", 2, std::string("mfnums=") + c.mfnums);
        EXPECT_EQ(c.want + hrpttest::totals(2, c.errors), decode(w, true));
    }
}

TEST(HrptDecoder, NamesAndMilliseconds)
{
    // The time is w9 << 20 | w10 << 10 | w11, so all bits set give 134217727. DT equals MS because
    // a new decoder's last time is 0.
    struct Case {
        int address;
        uint16_t w9, w10, w11;
        std::string want;
    } cases[] = {
        {4, 0, 0, 5, "MF: 1  SA: 000004  DOY:  10  MS:        5  DT:        5\n"},
        {15, 0x7F, 0x3FF, 0x3FF, "MF: 1  SA: NOAA19  DOY:  10  MS: 134217727  DT: 134217727\n"},
        {1, 0, 1, 0, "MF: 1  SA: NOAA11  DOY:  10  MS:     1024  DT:     1024\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> w(11090, 0);
        // Address 4 gives 128 + 32 = 160: frame number 1 from bit 7 up, the address from bit 3 up.
        w[6] = static_cast<uint16_t>(1 << 7 | c.address << 3);
        w[8] = 10 << 1;
        w[9] = c.w9;
        w[10] = c.w10;
        w[11] = c.w11;
        EXPECT_EQ(c.want + hrpttest::totals(1, 0), decode(w, true)) << c.address;
    }
}

TEST(HrptDecoder, SilentWhenNotVerbose)
{
    // The jump from 1 to 3 is a sequence error, yet neither a line nor the totals may appear.
    std::vector<uint16_t> w = words_of("decode_quiet", 2, "mfnums=1,3");
    EXPECT_EQ("", decode(w, false));
}

// A frame split over the end of the input stays open: its line has no end.
TEST(HrptDecoder, OpenFrameCarriesOver)
{
    std::vector<uint16_t> w = words_of("decode_open", 2);
    // Twenty words reach past word 11, so every field of the second line is printed; only its
    // newline and its place in the frame count are absent.
    w.resize(11090 + 20);
    std::string line2 = hrpttest::line(1, 2, false, 40000000);
    EXPECT_EQ(hrpttest::line(0, 1, false, 0) + line2.substr(0, line2.size() - 1) +
                  hrpttest::totals(1, 0),
              decode(w, true, 7));
}
