/*
 * Checks a pair of blocks that pad and unpad fixed-size items by calling work directly, with no
 * flow graph. The encoder's output bytes are fed to the decoder, so the round trip rests on the
 * padded bytes checked just before it. A second test walks through refused length pairs and
 * compares the text of each exception.
 */
#include <sx_fake_channel_coder_pp.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
typedef std::vector<unsigned char> bytes;

// n counts items, not bytes, and only bare pointers reach the block, so in and out_bytes must
// cover n whole items.
template <typename B> bytes run(const B& b, const bytes& in, int n, size_t out_bytes)
{
    bytes out(out_bytes);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(n, b->work(n, ins, outs));
    return out;
}
} // namespace

TEST(FakeChannelCoder, PadsWithAaAndDropsTheTail)
{
    auto enc = sx_make_fake_channel_encoder_pp(3, 5);
    EXPECT_EQ("fake_channel_encoder_pp", enc->name());
    EXPECT_EQ(3, enc->input_signature()->sizeof_stream_item(0));
    EXPECT_EQ(5, enc->output_signature()->sizeof_stream_item(0));
    // Two items of 3 bytes become two of 5, so 6 bytes in give 10 out.
    const bytes coded = run(enc, {1, 2, 3, 4, 5, 6}, 2, 10);
    EXPECT_EQ((bytes{1, 2, 3, 0xAA, 0xAA, 4, 5, 6, 0xAA, 0xAA}), coded);
    auto dec = sx_make_fake_channel_decoder_pp(5, 3);
    EXPECT_EQ("fake_channel_decoder_pp", dec->name());
    EXPECT_EQ((bytes{1, 2, 3, 4, 5, 6}), run(dec, coded, 2, 6));

    // Equal lengths are accepted by both makers and leave no room for padding, so the item passes
    // through unchanged.
    const bytes item{9, 8, 7, 6};
    EXPECT_EQ(item, run(sx_make_fake_channel_encoder_pp(4, 4), item, 1, 4));
    EXPECT_EQ(item, run(sx_make_fake_channel_decoder_pp(4, 4), item, 1, 4));
}

TEST(FakeChannelCoder, BadLengthsRaiseTheClassName)
{
    struct Case {
        std::function<void()> make;
        const char* text;
    };
    // An encoder's output may not be shorter than its input, a decoder's may not be longer, and
    // both lengths must be positive. The pair -2, -4 has the right order for a decoder, so only
    // its sign can refuse it.
    const Case cases[] = {
        {[] { sx_make_fake_channel_encoder_pp(5, 3); }, "sx_fake_channel_encoder_pp"},
        {[] { sx_make_fake_channel_encoder_pp(0, 3); }, "sx_fake_channel_encoder_pp"},
        {[] { sx_make_fake_channel_encoder_pp(3, -1); }, "sx_fake_channel_encoder_pp"},
        {[] { sx_make_fake_channel_decoder_pp(3, 5); }, "sx_fake_channel_decoder_pp"},
        {[] { sx_make_fake_channel_decoder_pp(-2, -4); }, "sx_fake_channel_decoder_pp"},
        {[] { sx_make_fake_channel_decoder_pp(4, 0); }, "sx_fake_channel_decoder_pp"},
    };
    for (const Case& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(c.text), e.what());
        }
    }
}
