#include "hrpt_support.h"

#include <noaa_hrpt_deframer.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <wired_input.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint16_t> deframe(const std::vector<unsigned char>& halves, int max_noutput = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("deframer");
    auto sink = sx_make_vector_sink_s(1);
    auto df = noaa_make_hrpt_deframer();
    tb->connect(sx_make_vector_source_b(halves, false, 1), 0, df, 0);
    tb->connect(df, 0, sink, 0);
    tb->run(max_noutput);
    std::vector<short> s = sink->data();
    return std::vector<uint16_t>(s.begin(), s.end());
}

struct frames {
    std::vector<unsigned char> halves;
    std::vector<uint16_t> words;
};

frames make(const std::string& name, int n, const std::string& options = "")
{
    hrpttest::generate(name, n, options);
    return {sxtest::read_vector<unsigned char>(name + ".halves"),
            sxtest::read_vector<uint16_t>(name + ".words")};
}

// Index of the first half of frame word w's bit b (lead bits first).
size_t half_of(int lead, size_t w, int b)
{
    return 2 * (lead + 10 * w + b);
}

} // namespace

TEST(HrptDeframer, EmitsTheTransmittedFramesWhole)
{
    frames f = make("deframe_three", 3);
    ASSERT_EQ(3u * 11090, f.words.size());
    const uint16_t sync[] = {644, 367, 860, 413, 527, 149};
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 6; i++)
            ASSERT_EQ(sync[i], f.words[11090 * k + i]);
    for (int m : {6, 7, 100000})
        EXPECT_EQ(f.words, deframe(f.halves, m)) << m;
}

TEST(HrptDeframer, HalfBitTiming)
{
    frames f = make("deframe_timing", 1);
    // Starting one half late, the search finds the boundaries again at the
    // first bit without a mid-bit transition.
    std::vector<unsigned char> late = f.halves;
    late.insert(late.begin(), 1 - late[0]);
    EXPECT_EQ(f.words, deframe(late));
    // In a frame, equal halves are taken as a bit, timing unchanged: both
    // halves of bit 3 of word 500 inverted change that bit only.
    std::vector<unsigned char> odd = f.halves;
    size_t h = half_of(300, 500, 3);
    unsigned char bit = odd[h + 1];
    odd[h] = odd[h + 1] = 1 - bit;
    std::vector<uint16_t> want = f.words;
    want[500] ^= 1 << 6;
    EXPECT_EQ(want, deframe(odd));
}

TEST(HrptDeframer, OneWrongSyncBitHidesTheFrame)
{
    frames f = make("deframe_badsync", 2);
    std::vector<unsigned char> bad = f.halves;
    size_t h = half_of(300, 2, 5); // a bit of the third sync word
    bad[h] = 1 - bad[h];
    bad[h + 1] = 1 - bad[h + 1];
    std::vector<uint16_t> want(f.words.begin() + 11090, f.words.end());
    EXPECT_EQ(want, deframe(bad));
}

// Called by hand with six places, general_work never writes past them,
// although 11090 mod 6 = 2 puts a later sync where fewer places are left;
// the held-back sync words come out first in the next call.
TEST(HrptDeframer, NeverWritesPastTheOfferedPlaces)
{
    frames f = make("deframe_places", 4);
    for (int offer : {6, 12, 600}) {
        SCOPED_TRACE(offer);
        sx_block_sptr df = noaa_make_hrpt_deframer();
        sxtest::wired_input<unsigned char> input(df, 1, f.halves);
        std::vector<uint16_t> got;
        const int guard = 8;
        while (input.reader->items_available() > 0) {
            std::vector<uint16_t> out(offer + guard, 0xBEEF);
            std::vector<void*> outs{out.data()};
            std::vector<const void*> ins{input.reader->read_pointer()};
            std::vector<int> nin{input.reader->items_available()};
            int n = df->general_work(offer, nin, ins, outs);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, offer);
            for (int g = n; g < offer + guard; g++)
                ASSERT_EQ(0xBEEF, out[g]);
            got.insert(got.end(), out.begin(), out.begin() + n);
            if (n == 0 && input.reader->items_available() == nin[0])
                break;
        }
        EXPECT_EQ(f.words, got);
    }
}
