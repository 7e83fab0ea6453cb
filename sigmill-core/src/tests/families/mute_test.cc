/*
 * Exercises the blocks that copy their input or, when made muted, write zeros instead. The tests
 * call work directly with buffers of their own and check the item count, the written values and
 * the slot after them. Float and complex results are compared as bits, because == would treat -0.0
 * as 0.0 and a NaN as different from itself.
 */
#include "families_support.h"

#include <sx_mute.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

TEST(Mute, MutedWritesZerosUnmutedCopies)
{
    struct Case {
        bool mute;
        std::vector<short> expected;
    };
    const std::vector<short> in{1, -2, 3};
    const Case cases[] = {{true, {0, 0, 0}}, {false, {1, -2, 3}}};
    for (const Case& c : cases) {
        auto m = sx_make_mute_ss(c.mute);
        EXPECT_EQ("mute_ss", m->name());
        EXPECT_EQ(2, m->input_signature()->sizeof_stream_item(0));
        // One slot more than the three items asked for, so that writing too far would replace its
        // 77.
        std::vector<short> out(4, 77);
        std::vector<const void*> ins{in.data()};
        std::vector<void*> outs{out.data()};
        EXPECT_EQ(3, m->work(3, ins, outs));
        std::vector<short> expected = c.expected;
        expected.push_back(77); // nothing written past the call's items
        EXPECT_EQ(expected, out) << "mute " << c.mute;
        EXPECT_EQ(0, m->work(0, ins, outs));
    }
}

TEST(Mute, MutedBlockDoesNotReadItsInput)
{
    auto m = sx_make_mute_ss(true);
    std::vector<short> out(5, 9);
    // A null input pointer makes any read of the input fail at once. The output must still be
    // filled with zeros.
    std::vector<const void*> ins{nullptr};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(5, m->work(5, ins, outs));
    EXPECT_EQ(std::vector<short>(5, 0), out);
}

TEST(Mute, FloatAndComplexMembersAreBitExact)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN with its quiet bit clear: arithmetic would alter its bits, while a plain copy keeps
    // them.
    uint32_t payload_bits = 0x7fa00001;
    float payload;
    std::memcpy(&payload, &payload_bits, 4);
    std::vector<float> in{-0.0f, payload, inf, 1.5f, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // Lengths around 8 and just past 16 leave different remainders if values are handled in
    // groups.
    for (int n : {7, 8, 9, 17}) {
        SCOPED_TRACE(n);
        std::vector<float> part(in.begin(), in.begin() + n);
        auto pass = sx_make_mute_ff(false);
        EXPECT_EQ("mute_ff", pass->name());
        EXPECT_TRUE(famtest::same_bits(part, famtest::call<float>(pass, n, size_t(n), part)));
        const std::vector<float> zeros(size_t(n), 0.0f);
        EXPECT_TRUE(famtest::same_bits(
            zeros, famtest::call<float>(sx_make_mute_ff(true), n, size_t(n), part)));
    }
    std::vector<sx_complex> c{{-0.0f, payload}, {inf, 1}};
    auto cc = sx_make_mute_cc(false);
    EXPECT_EQ("mute_cc", cc->name());
    EXPECT_TRUE(famtest::same_bits(c, famtest::call<sx_complex>(cc, 2, 2, c)));
    // Value-initialised complex items have +0.0 in both parts, so a muted block may not write
    // -0.0.
    EXPECT_TRUE(famtest::same_bits(std::vector<sx_complex>(2),
                                   famtest::call<sx_complex>(sx_make_mute_cc(true), 2, 2, c)));
}
