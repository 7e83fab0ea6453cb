/*
 * Checks the conversion between a byte stream and packet records, first by calling the blocks
 * directly and then in a running graph. The direct calls pin down how many items are consumed or
 * produced and which bytes stay untouched; the graph shows that packing followed by unpacking
 * returns the stream, cut to whole packets, under both schedulers.
 */
#include <atsc_depad.h>
#include <atsc_pad.h>
#include <atsc_types.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

TEST(Pad, RecordHoldsThePacketBytesAndLeavesThePaddingAlone)
{
    auto pad = atsc_make_pad();
    EXPECT_EQ(pad->name(), "atsc_pad");
    EXPECT_EQ(pad->decimation(), 188u);
    std::vector<unsigned char> in(2 * 188);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = static_cast<unsigned char>(i * 7 + 1); // no sync byte: nothing checks it
    std::vector<atsc_mpeg_packet> out(2);
    // The pattern makes any write to the padding visible; the block must copy 188 bytes and not
    // the whole record.
    std::memset(out.data(), 0xEE, sizeof(atsc_mpeg_packet) * 2);
    std::vector<int> need(1);
    // Two records need 2 * 188 = 376 input bytes.
    pad->forecast(2, need);
    EXPECT_EQ(need[0], 376);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(pad->work(2, ins, outs), 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(std::memcmp(out[k].data, &in[188 * k], 188), 0);
        for (unsigned char b : out[k]._pad_)
            EXPECT_EQ(b, 0xEE);
    }
}

TEST(Depad, TooLittleRoomProducesNothing)
{
    auto depad = atsc_make_depad();
    EXPECT_EQ(depad->name(), "atsc_depad");
    EXPECT_EQ(depad->output_multiple(), 188);
    atsc_mpeg_packet in[2] = {};
    in[0].data[0] = 0x47;
    // Byte 187 of the second record is the last of the output, so finding the 9 at out[375] shows
    // the copy reaches the end.
    in[1].data[187] = 9;
    std::vector<unsigned char> out(2 * 188, 0x55);
    std::vector<const void*> ins{in};
    std::vector<void*> outs{out.data()};
    // Room is rounded down to whole packets: 187 gives 0 bytes, 375 gives 188 and 376 gives both
    // packets. Each call passes the same pointers and so starts again at the first record.
    EXPECT_EQ(depad->work(187, ins, outs), 0);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(depad->work(375, ins, outs), 188);
    EXPECT_EQ(out[0], 0x47);
    // The second packet did not fit, so not even its first byte may be written.
    EXPECT_EQ(out[188], 0x55);
    EXPECT_EQ(depad->work(376, ins, outs), 376);
    EXPECT_EQ(out[375], 9);
}

namespace {
// Selects the scheduler by environment variable for one test and removes it again afterwards.
class PadGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};
} // namespace

TEST_P(PadGraph, PadThenDepadReproducesWholePackets)
{
    std::mt19937 rng(11);
    std::vector<unsigned char> stream(188 * 40 + 100); // a partial packet at the end
    for (auto& b : stream)
        b = static_cast<unsigned char>(rng());
    // The sink collects everything it receives, so each limit gets a new graph and sink.
    for (int max : {1, 7, 100000}) {
        SCOPED_TRACE(max);
        auto tb = sx_make_top_block("pad");
        auto src = sx_make_vector_source_b(stream, false, 1);
        auto sink = sx_make_vector_sink_b(1);
        auto pad = atsc_make_pad();
        auto depad = atsc_make_depad();
        tb->connect(src, 0, pad, 0);
        tb->connect(pad, 0, depad, 0);
        tb->connect(depad, 0, sink, 0);
        tb->run(max);
        // The 100 bytes after the fortieth packet never fill a record and must not appear in the
        // output.
        EXPECT_EQ(sink->data(),
                  std::vector<unsigned char>(stream.begin(), stream.begin() + 188 * 40));
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, PadGraph, ::testing::Values("TPB", "STS"));
