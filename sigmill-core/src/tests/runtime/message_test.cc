/*
 * Checks that a message carries its code, two parameters and payload bytes unchanged, and that the
 * live-message counter follows object lifetime. Messages are built either with a payload length,
 * to be filled in place, or from a string whose bytes are copied.
 */
#include <sx_message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Message, EmptyPayloadHasNoAllocation)
{
    sx_message_sptr m = sx_make_message(3, 0.5, 2.0, 0);
    EXPECT_EQ(3, m->code());
    EXPECT_EQ(0.5, m->param1());
    EXPECT_EQ(2.0, m->param2());
    EXPECT_EQ(0u, m->length());
    EXPECT_EQ(nullptr, m->payload());
    EXPECT_EQ("", m->to_string());
}

TEST(Message, PayloadIsWritableInPlace)
{
    sx_message_sptr m = sx_make_message(-9, -1.25, 1e300, 5);
    EXPECT_EQ(-9, m->code());
    EXPECT_EQ(-1.25, m->param1());
    EXPECT_EQ(1e300, m->param2());
    ASSERT_EQ(5u, m->length());
    ASSERT_NE(nullptr, m->payload());
    // No terminator is copied, so to_string() has to take its extent from length(), here 5.
    std::memcpy(m->payload(), "hello", 5);
    EXPECT_EQ("hello", m->to_string());
}

TEST(Message, FromStringCopiesEveryByte)
{
    struct Case {
        std::string text;
        long code;
    };
    // The explicit counts keep the zero bytes: without the 4, the text would end at the first zero
    // and be just "a".
    const Case cases[] = {
        {"abc", 7}, {std::string("a\0b\0", 4), 1}, {std::string("\0", 1), 2},
        {"", 3},    {std::string(100000, 'z'), 4},
    };
    for (const Case& c : cases) {
        sx_message_sptr m = sx_make_message_from_string(c.text, c.code, 1.5, -2.5);
        EXPECT_EQ(c.code, m->code());
        EXPECT_EQ(1.5, m->param1());
        EXPECT_EQ(-2.5, m->param2());
        EXPECT_EQ(c.text.size(), m->length());
        EXPECT_EQ(c.text, m->to_string());
    }
}

TEST(Message, LiveCountFollowsConstructionAndDestruction)
{
    // Later counts are compared with this starting value, so messages already alive do not matter.
    const int before = sx_message_ncurrently_allocated();
    {
        sx_message_sptr a = sx_make_message(0, 0, 0, 0);
        sx_message_sptr b = sx_make_message_from_string("xy", 0, 0, 0);
        EXPECT_EQ(before + 2, sx_message_ncurrently_allocated());
        a.reset();
        EXPECT_EQ(before + 1, sx_message_ncurrently_allocated());
    }
    EXPECT_EQ(before, sx_message_ncurrently_allocated());
}
