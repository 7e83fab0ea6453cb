#include <sx_mute.h>

#include <gtest/gtest.h>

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
    std::vector<const void*> ins{nullptr};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(5, m->work(5, ins, outs));
    EXPECT_EQ(std::vector<short>(5, 0), out);
}
