#include "pageri_bch3221.h"

#include <gtest/gtest.h>
#include <oracle.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Code words of the transmitter's encoder and their complements, the
// polarity in which data words reach the corrector; the files are named
// after the test, which may run beside the others.
std::vector<uint32_t> code_words()
{
    std::string tag = testing::UnitTest::GetInstance()->current_test_info()->name();
    sxtest::run_oracle("bch_words.py", "60 " + tag);
    std::vector<uint32_t> words = sxtest::read_vector<uint32_t>(tag + ".codewords.u32");
    size_t n = words.size();
    for (size_t i = 0; i < n; i++)
        words.push_back(~words[i]);
    return words;
}

int corrected(uint32_t word, int* result)
{
    int w = static_cast<int>(word);
    *result = pageri_bch3221(w);
    return w;
}

} // namespace

TEST(Bch3221, EveryCodeWordAndItsComplementHasSyndromeZero)
{
    for (uint32_t w : code_words()) {
        EXPECT_EQ(0, pageri_bch3221_syndrome(static_cast<int>(w))) << std::hex << w;
        int r;
        EXPECT_EQ(w, static_cast<uint32_t>(corrected(w, &r)));
        EXPECT_EQ(0, r);
    }
    EXPECT_EQ(0, pageri_bch3221_syndrome(-1)); // the all-ones word
    EXPECT_EQ(0, pageri_bch3221_syndrome(0));
}

TEST(Bch3221, CorrectsEverySingleAndDoubleError)
{
    for (uint32_t w : code_words()) {
        for (int a = 0; a < 32; a++) {
            int r;
            uint32_t one = w ^ (1u << a);
            ASSERT_EQ(w, static_cast<uint32_t>(corrected(one, &r)))
                << std::hex << w << " bit " << a;
            ASSERT_EQ(1, r);
            for (int b = a + 1; b < 32; b++) {
                uint32_t two = one ^ (1u << b);
                ASSERT_EQ(w, static_cast<uint32_t>(corrected(two, &r)))
                    << std::hex << w << " bits " << a << "," << b;
                ASSERT_EQ(2, r);
            }
        }
    }
}

// Distance 6 of the extended code: three wrong bits are always detected and
// the word is left as received.
TEST(Bch3221, TripleErrorsAreReportedAndLeftAlone)
{
    std::vector<uint32_t> words = code_words();
    words.resize(8);
    for (uint32_t w : words)
        for (int a = 0; a < 32; a++)
            for (int b = a + 1; b < 32; b++)
                for (int c = b + 1; c < 32; c++) {
                    uint32_t bad = w ^ (1u << a) ^ (1u << b) ^ (1u << c);
                    int r;
                    ASSERT_EQ(bad, static_cast<uint32_t>(corrected(bad, &r)));
                    ASSERT_EQ(-1, r);
                }
}
