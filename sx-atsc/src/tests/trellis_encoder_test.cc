/*
 * Tests the 8-state trellis encoder at three levels: the lookup tables for one dibit, the encoder
 * that turns twelve packets into twelve segments of 832 symbols, and the stream block around it.
 * The tables are held against bit equations, the group encoder against an external simulation
 * exchanged through files. Encoder state runs on from one group to the next until reset, so the
 * order of encode() calls matters.
 */
#include <atsc_trellis_encoder.h>
#include <atsci_basic_trellis_encoder.h>
#include <atsci_trellis_encoder.h>

#include "work_driver.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

TEST(BasicTrellisEncoder, TablesFollowTheBitEquations)
{
    // Covers all 32 entries, indexed by state * 4 + dibit. State 5 with dibit 2 gives z2 = 1 ^ 1 =
    // 0, so entry 22 holds symbol 1 and next state 2.
    for (int s = 0; s < 8; s++) {
        for (int d = 0; d < 4; d++) {
            const int s2 = (s >> 2) & 1, s1 = (s >> 1) & 1, s0 = s & 1;
            const int x2 = (d >> 1) & 1, x1 = d & 1;
            const int z2 = x2 ^ s2;
            EXPECT_EQ(atsci_basic_trellis_encoder::out_symbol[s * 4 + d],
                      (z2 << 2) | (x1 << 1) | s0);
            EXPECT_EQ(atsci_basic_trellis_encoder::next_state[s * 4 + d],
                      (z2 << 2) | (s0 << 1) | (x1 ^ s1));
        }
    }
}

TEST(BasicTrellisEncoder, DibitExample)
{
    const unsigned dibits[] = {0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 3};
    const std::vector<int> want{0, 2, 3, 1, 1, 3, 0, 1, 2, 0, 0, 2, 5, 2};
    // From state 0, dibits 0, 1, 1, 0 give symbols 0, 2, 3, 1 and pass through states 0, 1, 3, 3.
    // The second pass shows that a new encoder inherits nothing from the first.
    for (int pass = 0; pass < 2; pass++) {
        atsci_basic_trellis_encoder e;
        e.state = 0;
        std::vector<int> got;
        for (unsigned d : dibits)
            got.push_back(e.encode(d));
        EXPECT_EQ(got, want);
    }
}

namespace {
// Twelve random packets, the unit encode() takes at a time, labelled as consecutive segments from
// first on.
std::vector<atsc_mpeg_packet_rs_encoded> group(std::mt19937& rng, int first)
{
    std::vector<atsc_mpeg_packet_rs_encoded> v(12);
    for (int i = 0; i < 12; i++) {
        v[i].info.set_data_segment(false, first + i);
        for (auto& b : v[i].data)
            b = static_cast<unsigned char>(rng());
    }
    return v;
}
} // namespace

TEST(TrellisEncoder, MatchesTheScheduleSimulation)
{
    std::mt19937 rng(12);
    const int groups = 4;
    std::vector<unsigned char> bytes;
    std::vector<std::vector<atsc_mpeg_packet_rs_encoded>> in;
    for (int g = 0; g < groups; g++) {
        in.push_back(group(rng, 12 * g));
        for (const auto& r : in.back())
            bytes.insert(bytes.end(), r.data, r.data + ATSC_RS_BLOCK_BYTES);
    }
    sxtest::write_vector("trellis_in.bin", bytes);
    sxtest::run_oracle("atsc_trellis.py", std::to_string(groups));
    auto want = sxtest::read_vector<unsigned char>("trellis_out.bin");
    // Each group gives 12 * 832 = 9984 symbols.
    ASSERT_EQ(want.size(), static_cast<size_t>(groups) * 9984);
    // One encoder serves all groups, so the comparison also covers the states carried across group
    // borders.
    atsci_trellis_encoder enc;
    for (int g = 0; g < groups; g++) {
        atsc_data_segment out[12];
        enc.encode(out, in[g].data());
        for (int i = 0; i < 12; i++) {
            ASSERT_EQ(std::memcmp(out[i].data, &want[(g * 12 + i) * 832], 832), 0)
                << "group " << g << " segment " << i;
            EXPECT_EQ(out[i].info.flags, in[g][i].info.flags);
            EXPECT_EQ(out[i].info.segment_number, in[g][i].info.segment_number);
        }
    }
    std::remove((sxtest::data_dir() + "/trellis_in.bin").c_str());
    std::remove((sxtest::data_dir() + "/trellis_out.bin").c_str());
}

TEST(TrellisEncoder, StatesCarryOverAndResetStartsAgain)
{
    std::mt19937 rng(3);
    auto g = group(rng, 0);
    atsci_trellis_encoder enc;
    atsc_data_segment first[12], second[12], again[12];
    enc.encode(first, g.data());
    enc.encode(second, g.data());
    bool differ = false;
    for (int i = 0; i < 12; i++)
        differ |= std::memcmp(first[i].data, second[i].data, 832) != 0;
    // The same input goes in twice, so only the states left by the first call can make the outputs
    // differ. One differing segment is enough.
    EXPECT_TRUE(differ); // the states ran on
    enc.reset();
    enc.encode(again, g.data());
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(std::memcmp(first[i].data, again[i].data, 832), 0);
        // Each segment opens with the sync symbols 6, 1, 1, 6; what follows must be one of the
        // eight symbols 0 to 7.
        const unsigned char sync[4] = {6, 1, 1, 6};
        EXPECT_EQ(std::memcmp(first[i].data, sync, 4), 0);
        for (int k = 4; k < 832; k++)
            ASSERT_LE(first[i].data[k], 7);
    }
}

TEST(TrellisEncoderBlock, ProducesTwelveWhateverIsAsked)
{
    auto b = atsc_make_trellis_encoder();
    EXPECT_EQ(b->name(), "atsc_trellis_encoder");
    EXPECT_EQ(b->output_multiple(), 12);
    std::mt19937 rng(5);
    auto g = group(rng, 0);
    auto g2 = group(rng, 12);
    g.insert(g.end(), g2.begin(), g2.end());
    std::vector<atsc_data_segment> out(24);
    std::vector<const void*> ins{g.data()};
    std::vector<void*> outs{out.data()};
    // There is input and room for 24 segments, yet one call handles a single group and returns 12.
    EXPECT_EQ(b->work(24, ins, outs), 12);
    EXPECT_EQ(out[0].info.flags, 0x0009);
}
