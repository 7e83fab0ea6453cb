/*
 * Sends random transport packets through the whole transmit chain, adds noise to the soft symbols,
 * and runs the receive chain on the result in one graph. The output is compared packet by packet
 * with the input, shifted by the fixed latency of the decoder and interleaver pair. Light noise
 * must give an exact copy under both schedulers and several run limits; heavy noise may cost
 * packets, but each lost one must carry the transport error indicator.
 */
#include "loopback_support.h"

#include <atsc_deinterleaver.h>
#include <atsc_depad.h>
#include <atsc_derandomizer.h>
#include <atsc_ds_to_softds.h>
#include <atsc_interleaver.h>
#include <atsc_pad.h>
#include <atsc_randomizer.h>
#include <atsc_rs_decoder.h>
#include <atsc_rs_encoder.h>
#include <atsc_trellis_encoder.h>
#include <atsc_viterbi_decoder.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int P = ATSC_TS_PACKET_BYTES;
// One group in the Viterbi decoder and the 52 of the interleaver pair.
constexpr int LATENCY = 64;

// Builds a new graph on every call, so no block carries state from one run to the next. The noise
// depends only on a segment's place in the stream, so equal arguments meet equal noise.
std::vector<unsigned char> loopback(const std::vector<unsigned char>& ts, float sigma, int max)
{
    auto tb = sx_make_top_block("atsc_loopback");
    auto src = sx_make_vector_source_b(ts, false, 1);
    auto sink = sx_make_vector_sink_b(1);
    // The receive half undoes the transmit half in reverse order, with the conversion to soft
    // symbols and the noise in the middle. Each block takes the record type its predecessor
    // writes, so the order cannot be changed freely.
    std::vector<sx_basic_block_sptr> chain{atsc_make_pad(),
                                           atsc_make_randomizer(),
                                           atsc_make_rs_encoder(),
                                           atsc_make_interleaver(),
                                           atsc_make_trellis_encoder(),
                                           atsc_make_ds_to_softds(),
                                           atsctest::soft_noise::make(sigma),
                                           atsc_make_viterbi_decoder(),
                                           atsc_make_deinterleaver(),
                                           atsc_make_rs_decoder(),
                                           atsc_make_derandomizer(),
                                           atsc_make_depad()};
    atsctest::connect_chain(tb, src, chain, sink);
    tb->run(max);
    return sink->data();
}

// The scheduler is chosen through the environment, which must be set before the test body runs a
// graph and is removed afterwards so that later tests do not inherit it.
class AtscLoopback : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

} // namespace

TEST_P(AtscLoopback, ReturnsTheTransportStream64PacketsLate)
{
    const int packets = 400; // crosses a field start
    // The last packet checked appears only after 64 more have gone in; the other 24 are spare
    // input.
    const int trailing = LATENCY + 24;
    const auto ts = atsctest::transport_stream(packets + trailing, 1);
    for (int max : {1, 7, 100000}) {
        SCOPED_TRACE(max);
        const auto got = loopback(ts, 0.3f, max);
        ASSERT_GE(got.size(), static_cast<size_t>(LATENCY + packets) * P);
        // Packet 0 is expected at byte 64 * 188 = 12032. What comes out before it is start-up
        // output and is not examined.
        for (int k = 0; k < packets; k++)
            ASSERT_EQ(std::memcmp(&got[static_cast<size_t>(k + LATENCY) * P],
                                  &ts[static_cast<size_t>(k) * P], P),
                      0)
                << "packet " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, AtscLoopback, ::testing::Values("TPB", "STS"));

// Near the noise threshold the Viterbi decoder leaves byte errors: the RS
// decoder repairs most packets and marks the rest.
TEST(AtscLoopbackNoise, NearThresholdPacketsAreRepairedOrMarked)
{
    // Two whole fields of 312 segments.
    const int packets = 624;
    const auto ts = atsctest::transport_stream(packets + LATENCY + 24, 2);
    const auto got = loopback(ts, 0.9f, 100000);
    ASSERT_GE(got.size(), static_cast<size_t>(LATENCY + packets) * P);
    int intact = 0, marked = 0, wrong = 0;
    for (int k = 0; k < packets; k++) {
        const unsigned char* have = &got[static_cast<size_t>(k + LATENCY) * P];
        const unsigned char* want = &ts[static_cast<size_t>(k) * P];
        // The source clears this bit in every packet, so a set bit comes from the receiver. It is
        // tested first because a marked packet would otherwise count as wrong.
        if (have[1] & 0x80)
            marked++;
        else if (std::memcmp(have, want, P) == 0)
            intact++;
        else
            wrong++;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(intact, packets / 2);
    // Without at least one marked packet the run would not have exercised the marking at all.
    EXPECT_GT(marked, 0);
}
