/*
 * Checks the randomizer class and the two blocks that use it. The class is compared with a script
 * over the whole period of its sequence, its lookup table with the slow bit-by-bit map, and
 * derandomizing with the original packets. The block tests then cover what the class leaves to
 * them: segment and field labels, the restart at each field, and the transport error indicator.
 * The register advances with every packet, so both directions must start from the same point and
 * handle packets in the same order.
 */
#include <atsc_derandomizer.h>
#include <atsc_randomizer.h>
#include <atsci_randomizer.h>

#include <oracle.h>

#include "work_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The next n sequence bytes: randomizing zero payloads gives them back.
std::vector<unsigned char> sequence(atsci_randomizer& r, size_t n)
{
    // Whole packets of 187 bytes are generated and the surplus is cut off, so the register ends up
    // beyond the bytes returned. After asking for 8 bytes it has moved on by 187, and a caller who
    // wants the start again must reset.
    std::vector<unsigned char> bytes;
    atsc_mpeg_packet in{};
    atsc_mpeg_packet_no_sync out{};
    while (bytes.size() < n) {
        r.randomize(out, in);
        bytes.insert(bytes.end(), out.data, out.data + ATSC_TS_PAYLOAD_BYTES);
    }
    bytes.resize(n);
    return bytes;
}

// Bit i moves to bit 15 - i, so 0xF180 becomes 0x018F.
uint16_t reverse16(uint16_t x)
{
    uint16_t r = 0;
    for (int i = 0; i < 16; i++)
        if (x & (1 << i))
            r |= static_cast<uint16_t>(1 << (15 - i));
    return r;
}

// Bytes wrap modulo 256. The packets differ with k, so mixing up their order shows; for small k
// the top bit of byte 1 stays clear, as comparisons after the derandomizer block need.
atsc_mpeg_packet counting_packet(int k)
{
    atsc_mpeg_packet p{};
    p.data[0] = 0x47;
    for (int i = 1; i < ATSC_TS_PACKET_BYTES; i++)
        p.data[i] = static_cast<unsigned char>(i + k);
    return p;
}

} // namespace

TEST(Randomizer, WholePeriodMatchesTheNaturalOrderRegister)
{
    sxtest::run_oracle("atsc_randomizer.py");
    auto want = sxtest::read_vector<unsigned char>("randomizer_bytes.bin");
    auto states = sxtest::read_vector<uint16_t>("randomizer_states.bin");
    ASSERT_EQ(want.size(), 65535u);
    atsci_randomizer r;
    // The class runs on without restarting by itself. A field takes only 312 * 187 = 58344 bytes,
    // so the full period can be seen here but not through the block.
    auto got = sequence(r, 65535 + 8);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    // The period is 65535: the sequence starts over.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 8, got.begin() + 65535));

    // The register values before each of the first eight clocks, in the
    // reversed bit order the randomizer keeps.
    const uint16_t reversed[8] = {0x018F, 0xD3DB, 0xBAF1, 0x8E64, 0x4732, 0x2399, 0xC2D0, 0x6168};
    ASSERT_EQ(states.size(), 8u);
    for (int i = 0; i < 8; i++) {
        // The script's states are in natural bit order and are reversed before comparison. The
        // slow map must then turn each register value into the byte the fast path produced: 0x018F
        // gives 0xC0.
        EXPECT_EQ(reverse16(states[i]), reversed[i]) << i;
        EXPECT_EQ(atsci_randomizer::slow_output_map(reversed[i]), got[i]) << i;
    }
    std::remove((sxtest::data_dir() + "/randomizer_bytes.bin").c_str());
    std::remove((sxtest::data_dir() + "/randomizer_states.bin").c_str());
}

TEST(Randomizer, FirstBytesAndResetRestartTheSequence)
{
    const std::vector<unsigned char> first{0xC0, 0x6D, 0x3F, 0x99, 0x38, 0x6A, 0x29, 0x52};
    atsci_randomizer r;
    EXPECT_EQ(sequence(r, 8), first);
    // The first call used up a whole packet's worth of sequence, so without this the next bytes
    // would not be the first eight.
    r.reset();
    EXPECT_EQ(sequence(r, 8), first);
}

TEST(Randomizer, FastMapEqualsTheSlowMapForEveryRegisterValue)
{
    atsci_randomizer r;
    EXPECT_TRUE(atsci_randomizer::s_output_map_initialized_p);
    // The mask has eight bits set, so all 65536 register values share 256 table entries, and the
    // comparison holds only if the other bits do not affect the output. 0x018F shifted by 2 is
    // 0x0063, masked 0x0003, the entry that holds 0xC0.
    for (int st = 0; st < 65536; st++)
        ASSERT_EQ(atsci_randomizer::s_output_map[(st >> 2) & 0x2C8F],
                  atsci_randomizer::slow_output_map(st))
            << st;
}

TEST(Randomizer, DerandomizingGivesThePacketsBack)
{
    atsci_randomizer r;
    std::vector<atsc_mpeg_packet_no_sync> scrambled(5);
    for (int k = 0; k < 5; k++) {
        atsc_mpeg_packet p = counting_packet(k);
        r.randomize(scrambled[k], p);
    }
    // One object serves both directions here, so the register must go back to where scrambling
    // began.
    r.reset();
    for (int k = 0; k < 5; k++) {
        atsc_mpeg_packet back{};
        // The comparison covers all 188 bytes, so derandomize() itself has to put the sync byte in
        // place.
        back.data[0] = 0x00;
        r.derandomize(back, scrambled[k]);
        atsc_mpeg_packet p = counting_packet(k);
        EXPECT_EQ(std::memcmp(back.data, p.data, ATSC_TS_PACKET_BYTES), 0) << k;
    }
}

// Instances built on many threads at once all see the complete map.
TEST(Randomizer, InstancesBuiltOnManyThreadsAgree)
{
    const std::vector<unsigned char> first{0xC0, 0x6D, 0x3F, 0x99, 0x38, 0x6A, 0x29, 0x52};
    // Sized beforehand, so each thread writes its own element and the vector never reallocates
    // while they run.
    std::vector<std::vector<unsigned char>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&seen, t] {
            // The constructor makes the shared static map ready, and the threads do this at the
            // same time.
            atsci_randomizer r;
            seen[t] = sequence(r, 187 * 4);
        });
    for (auto& t : threads)
        t.join();
    atsci_randomizer ref;
    const auto want = sequence(ref, 187 * 4);
    for (const auto& s : seen)
        EXPECT_EQ(s, want);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), want.begin()));
}

TEST(RandomizerBlock, NumbersSegmentsAndRestartsEveryField)
{
    auto b = atsc_make_randomizer();
    EXPECT_EQ(b->name(), "atsc_randomizer");
    // Two full fields and three more segments, enough to see the field bit go on and off again.
    const int n = 2 * 312 + 3;
    std::vector<atsc_mpeg_packet> in(n);
    for (int k = 0; k < n; k++)
        in[k] = counting_packet(k % 312);
    std::vector<atsc_mpeg_packet_no_sync> out;
    atsctest::run_work(*b, in, out);
    for (int k = 0; k < n; k++) {
        SCOPED_TRACE(k);
        const int seg = k % 312;
        const bool field2 = (k / 312) % 2 == 1;
        // Segment 0 gets 0x0009 in the first field, 0x0019 in the second and 0x0009 in the third.
        uint16_t flags = 0x0001 | (seg == 0 ? 0x0008 : 0) | (field2 ? 0x0010 : 0);
        EXPECT_EQ(out[k].info.flags, flags);
        EXPECT_EQ(out[k].info.segment_number, seg);
    }
    // Same payloads at the same segment: every field's sequence is the same.
    for (int k : {0, 312, 624})
        EXPECT_EQ(out[k].data[0], in[k].data[1] ^ 0xC0);
    EXPECT_EQ(std::memcmp(out[1].data, out[313].data, ATSC_TS_PAYLOAD_BYTES), 0);
    EXPECT_EQ(std::memcmp(out[2].data, out[626].data, ATSC_TS_PAYLOAD_BYTES), 0);

    // reset() starts over at segment 0 of the first field.
    b->reset();
    std::vector<atsc_mpeg_packet_no_sync> again;
    // The block had stopped before segment 3. A packet sent as segment 1 earlier is now labelled
    // segment 0 and meets the start of the sequence.
    atsctest::run_work(*b, std::vector<atsc_mpeg_packet>(in.begin() + 1, in.begin() + 2), again);
    EXPECT_EQ(again[0].info.flags, 0x0009);
    EXPECT_EQ(again[0].data[0], in[1].data[1] ^ 0xC0);
}

TEST(DerandomizerBlock, TransportErrorSetsTheIndicatorBitAndOnlyIt)
{
    auto tx = atsc_make_randomizer();
    auto rx = atsc_make_derandomizer();
    EXPECT_EQ(rx->name(), "atsc_derandomizer");
    std::vector<atsc_mpeg_packet> in(4);
    for (int k = 0; k < 4; k++)
        in[k] = counting_packet(k);
    // The input byte is 0x93. The indicator on the output follows only the record's error flag, so
    // the bit is lost and 0x13 comes back.
    in[1].data[1] = 0x80 | 0x13; // indicator already set by the source
    std::vector<atsc_mpeg_packet_no_sync> mid;
    atsctest::run_work(*tx, in, mid);
    mid[2].info.set_transport_error(true);
    std::vector<atsc_mpeg_packet> out;
    atsctest::run_work(*rx, mid, out);
    EXPECT_EQ(out[0].data[1], in[0].data[1]);
    EXPECT_EQ(out[1].data[1], 0x13); // cleared without the flag
    EXPECT_EQ(out[2].data[1], in[2].data[1] | 0x80);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(out[k].data[0], 0x47);
        EXPECT_EQ(std::memcmp(out[k].data + 2, in[k].data + 2, ATSC_TS_PACKET_BYTES - 2), 0);
    }
}

TEST(DerandomizerBlock, WritesTheSyncByteAndFollowsFirstSegmentFlags)
{
    auto rx = atsc_make_derandomizer();
    std::vector<atsc_mpeg_packet_no_sync> in(3);
    std::memset(in.data(), 0, in.size() * sizeof in[0]);
    // A new derandomizer begins at the start of the sequence whatever the segment number, so this
    // record and the flagged one after it both meet the first bytes.
    in[0].info.set_data_segment(false, 7);
    in[1].info.set_data_segment(false, 0); // restarts the sequence
    in[2].info.set_data_segment(false, 1);
    std::vector<atsc_mpeg_packet> out;
    atsctest::run_work(*rx, in, out);
    atsci_randomizer ref;
    auto seq = sequence(ref, 187);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(out[k].data[0], 0x47);
    // A zero payload returns the sequence itself, less the indicator bit, which is clear without
    // an error flag: 0xC0 becomes 0x40.
    EXPECT_EQ(out[0].data[1], seq[0] & 0x7f);
    EXPECT_EQ(out[1].data[1], seq[0] & 0x7f);
    EXPECT_EQ(out[1].data[2], seq[1]);
}
