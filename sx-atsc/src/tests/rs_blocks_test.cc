/*
 * Tests the Reed-Solomon code that turns 187 payload bytes into 207 by adding 20 parity bytes,
 * first the bare coder, then the stream blocks around it. The last test runs a transport stream
 * through pad, randomizer and encoder, damages it in a local test block, and takes it back through
 * the matching receive blocks. The helpers take their random numbers from generators with fixed
 * seeds, so a failing trial or packet can be repeated. Ten wrong bytes is the limit throughout: up
 * to there data must return exact, beyond it the loss must show.
 */
#include <atsc_depad.h>
#include <atsc_derandomizer.h>
#include <atsc_pad.h>
#include <atsc_randomizer.h>
#include <atsc_rs_decoder.h>
#include <atsc_rs_encoder.h>
#include <atsci_reed_solomon.h>

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_sync_block.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "loopback_support.h"
#include "work_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

atsc_mpeg_packet_no_sync random_packet(std::mt19937& rng)
{
    // The label only has to be a valid ordinary segment; tests that look at labels set their own
    // afterwards.
    atsc_mpeg_packet_no_sync p{};
    p.info.set_data_segment(false, 3);
    for (auto& b : p.data)
        b = static_cast<unsigned char>(rng());
    return p;
}

// Puts `n` errors, random non-zero values at distinct random positions, into
// the 207 coded bytes.
void corrupt(atsc_mpeg_packet_rs_encoded& p, int n, std::mt19937& rng)
{
    // The set keeps positions distinct, so n is the true number of wrong bytes. n must not exceed
    // 207, or the loop could not end.
    std::set<int> used;
    while (static_cast<int>(used.size()) < n) {
        int at = static_cast<int>(rng() % ATSC_RS_BLOCK_BYTES);
        // The mask runs from 1 to 255 and is never 0, so the XOR really changes the byte.
        if (used.insert(at).second)
            p.data[at] ^= static_cast<unsigned char>(1 + rng() % 255);
    }
}

} // namespace

TEST(ReedSolomonAtsc, ParityOfKnownPackets)
{
    atsci_reed_solomon rs;
    atsc_mpeg_packet_no_sync in{};
    atsc_mpeg_packet_rs_encoded out{};
    // Filled with a non-zero pattern so that the zeros expected below must have been written by
    // encode(). The code is linear, so an all-zero payload has all-zero parity.
    std::memset(out.data, 0xAB, sizeof out.data);
    rs.encode(out, in);
    for (int i = 0; i < ATSC_RS_BLOCK_BYTES; i++)
        EXPECT_EQ(out.data[i], 0) << i;
    for (int i = 0; i < ATSC_TS_PAYLOAD_BYTES; i++)
        in.data[i] = static_cast<unsigned char>(i);
    rs.encode(out, in);
    const unsigned char want[20] = {0xCD, 0x2B, 0x87, 0xCE, 0xB3, 0xF6, 0x66, 0x34, 0xB8, 0x3F,
                                    0x25, 0x9B, 0x80, 0x9B, 0x8D, 0x46, 0x37, 0x41, 0xF7, 0x6B};
    // The code is systematic: the payload passes unchanged at the front and the parity follows
    // from byte 187 on.
    EXPECT_EQ(std::memcmp(out.data, in.data, ATSC_TS_PAYLOAD_BYTES), 0);
    EXPECT_EQ(std::memcmp(out.data + ATSC_TS_PAYLOAD_BYTES, want, 20), 0);
}

TEST(ReedSolomonAtsc, CorrectsUpToTenErrorsAndReportsMore)
{
    atsci_reed_solomon rs;
    std::mt19937 rng(187);
    int failed = 0, beyond = 0;
    for (int trial = 0; trial < 2000; trial++) {
        const int n = trial % 41; // 0 to 40 errors
        atsc_mpeg_packet_no_sync in = random_packet(rng);
        atsc_mpeg_packet_rs_encoded coded{};
        rs.encode(coded, in);
        corrupt(coded, n, rng);
        atsc_mpeg_packet_no_sync out{};
        // The result is the number of bytes corrected, or -1 when the packet could not be decoded.
        const int r = rs.decode(out, coded);
        const bool right = std::memcmp(out.data, in.data, ATSC_TS_PAYLOAD_BYTES) == 0;
        if (n <= 10) {
            ASSERT_EQ(r, n) << trial;
            ASSERT_TRUE(right) << trial;
        } else {
            beyond++;
            // More than ten errors can bring a packet within reach of a different codeword, which
            // decodes without complaint to wrong data. Either outcome passes here; returning the
            // right data does not.
            EXPECT_TRUE(r == -1 || !right) << trial;
            if (r == -1) {
                failed++;
                // A packet that cannot be decoded comes out as received.
                EXPECT_EQ(std::memcmp(out.data, coded.data, ATSC_TS_PAYLOAD_BYTES), 0);
            }
        }
    }
    // Stricter than the check in the loop: with this seed each of the 1461 overloaded packets has
    // to be reported with -1, none decoded to another codeword.
    EXPECT_EQ(failed, beyond);
}

TEST(ReedSolomonBlocks, CopyPipelineInformationAndMarkFailures)
{
    auto enc = atsc_make_rs_encoder();
    auto dec = atsc_make_rs_decoder();
    EXPECT_EQ(enc->name(), "atsc_rs_encoder");
    EXPECT_EQ(dec->name(), "atsc_rs_decoder");
    std::mt19937 rng(3);
    std::vector<atsc_mpeg_packet_no_sync> in;
    for (int k = 0; k < 3; k++)
        in.push_back(random_packet(rng));
    in[0].info.set_data_segment(true, 0);
    // Packet 1 enters already marked as bad although its bytes are good, to show that the decoder
    // sets the mark from its own result.
    in[1].info.set_data_segment(false, 17);
    in[1].info.set_transport_error(true);
    std::vector<atsc_mpeg_packet_rs_encoded> coded;
    atsctest::run_work(*enc, in, coded);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(coded[k].info.flags, in[k].info.flags);
        EXPECT_EQ(coded[k].info.segment_number, in[k].info.segment_number);
    }
    // Thirty errors are far beyond ten, so packet 2 must fail. The damaged copy is kept because
    // its payload should come out as received.
    corrupt(coded[2], 30, rng);
    const auto received = coded[2];
    std::vector<atsc_mpeg_packet_no_sync> out;
    atsctest::run_work(*dec, coded, out);
    EXPECT_EQ(out[0].info.flags, 0x0019);
    EXPECT_EQ(out[1].info.flags, 0x0001); // decoded: the old error mark goes
    EXPECT_EQ(out[1].info.segment_number, 17);
    EXPECT_EQ(out[2].info.flags, in[2].info.flags | PLINFO_TRANSPORT_ERROR);
    EXPECT_EQ(std::memcmp(out[2].data, received.data, ATSC_TS_PAYLOAD_BYTES), 0);
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(std::memcmp(out[k].data, in[k].data, ATSC_TS_PAYLOAD_BYTES), 0);
}

namespace {

// Errors of coded packet k: the count cycles through the table; the positions
// and values depend on k only, however the calls are split.
const int error_counts[] = {0, 3, 10, 11, 1, 7, 14, 0, 9, 12, 5, 10, 25, 2};
// There are 14 entries, of which 11, 14, 12 and 25 exceed ten, so four packets in each full cycle
// are lost.
constexpr int n_counts = sizeof(error_counts) / sizeof(error_counts[0]);

// Stands in for the channel between encoder and decoder: copies each coded packet, label included,
// and damages its bytes according to the packet's place in the stream.
class corrupter : public sx_sync_block {
  public:
    static std::shared_ptr<corrupter> make()
    {
        return std::dynamic_pointer_cast<corrupter>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new corrupter()));
    }
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override
    {
        auto in = static_cast<const atsc_mpeg_packet_rs_encoded*>(input_items[0]);
        auto out = static_cast<atsc_mpeg_packet_rs_encoded*>(output_items[0]);
        // d_count advances with each packet and lives on between calls, so a packet's number does
        // not depend on how many items a call brings.
        for (int i = 0; i < noutput_items; i++, d_count++) {
            out[i] = in[i];
            // A new generator per packet, seeded from its number: packet 2 gets 2 * 7919 + 1 =
            // 15839, whatever came before it.
            std::mt19937 rng(static_cast<unsigned>(d_count) * 7919u + 1);
            corrupt(out[i], error_counts[d_count % n_counts], rng);
        }
        return noutput_items;
    }

  private:
    // The item size of 256 has to match the size of the coded packet record, since work() steps
    // through both buffers as arrays of it.
    corrupter()
        : sx_sync_block("corrupter", sx_make_io_signature(1, 1, 256),
                        sx_make_io_signature(1, 1, 256))
    {
    }
    long d_count = 0;
};

class AtscPacketChain : public ::testing::TestWithParam<const char*> {
  protected:
    // Set before the test body builds and runs its graph, and removed afterwards so that later
    // tests do not inherit the choice.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

} // namespace

// pad, randomizer, RS encoder, channel errors, RS decoder, derandomizer,
// depad: the transport stream comes back, packets beyond repair marked.
TEST_P(AtscPacketChain, ReturnsTheTransportStreamAndMarksLostPackets)
{
    const int packets = 2 * 312 + 40; // crosses two field starts
    const auto ts = atsctest::transport_stream(packets, 99);
    for (int max : {1, 7, 100000}) {
        SCOPED_TRACE(max);
        // The graph is built anew for each max, which starts the corrupter at packet 0 again and
        // keeps k below in step with its count.
        auto tb = sx_make_top_block("atsc_packets");
        auto src = sx_make_vector_source_b(ts, false, 1);
        auto pad = atsc_make_pad();
        auto rand = atsc_make_randomizer();
        auto enc = atsc_make_rs_encoder();
        auto chan = corrupter::make();
        auto dec = atsc_make_rs_decoder();
        auto derand = atsc_make_derandomizer();
        auto depad = atsc_make_depad();
        auto sink = sx_make_vector_sink_b(1);
        tb->connect(src, 0, pad, 0);
        tb->connect(pad, 0, rand, 0);
        tb->connect(rand, 0, enc, 0);
        tb->connect(enc, 0, chan, 0);
        tb->connect(chan, 0, dec, 0);
        tb->connect(dec, 0, derand, 0);
        tb->connect(derand, 0, depad, 0);
        tb->connect(depad, 0, sink, 0);
        tb->run(max);
        const std::vector<unsigned char> got = sink->data();
        // Lost packets are passed on, not dropped. Equal length also keeps the offsets below
        // inside got.
        ASSERT_EQ(got.size(), ts.size());
        int lost = 0;
        for (int k = 0; k < packets; k++) {
            SCOPED_TRACE(k);
            const unsigned char* want = &ts[static_cast<size_t>(k) * ATSC_TS_PACKET_BYTES];
            const unsigned char* have = &got[static_cast<size_t>(k) * ATSC_TS_PACKET_BYTES];
            if (error_counts[k % n_counts] <= 10) {
                ASSERT_EQ(std::memcmp(have, want, ATSC_TS_PACKET_BYTES), 0);
            } else {
                // Only the header is checked: the sync byte is there again, and the top bit of the
                // second byte is the MPEG transport error indicator.
                lost++;
                EXPECT_EQ(have[0], 0x47);
                EXPECT_EQ(have[1] & 0x80, 0x80);
            }
        }
        EXPECT_GT(lost, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, AtscPacketChain, ::testing::Values("TPB", "STS"));
