/*
 * Tests the decoding of 8-level symbols back to dibits and packets, from a single Viterbi decoder
 * up to the group of twelve and its stream block. Test signals come from the real trellis encoder,
 * with symbol s sent as level 2s - 7 plus noise, or are plain noise where two decoders need only
 * agree. Delay runs through it all: a single decoder answers 31 symbols late, and the group
 * decoder adds lines of 797 symbols, which makes one whole group. The decoders keep state between
 * calls, so groups must be fed in order.
 */
#include <atsc_ds_to_softds.h>
#include <atsc_viterbi_decoder.h>
#include <atsci_basic_trellis_encoder.h>
#include <atsci_single_viterbi.h>
#include <atsci_trellis_encoder.h>
#include <atsci_viterbi_decoder.h>
#include <interleaver_fifo.h>

#include "work_driver.h"

#include <child_process.h>
#include <oracle.h>

#include "muxgen_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Levels of the encoded dibits from state 0, with uniform noise.
std::vector<float> send(const std::vector<int>& dibits, float noise, std::mt19937& rng)
{
    // Neighbouring levels lie 2 apart, from -7 for symbol 0 to 7 for symbol 7, so noise below 1
    // leaves each symbol nearest its own level.
    std::uniform_real_distribution<float> u(-noise, noise);
    atsci_basic_trellis_encoder e;
    e.state = 0;
    std::vector<float> levels;
    for (int d : dibits)
        levels.push_back(static_cast<float>(2 * e.encode(d) - 7) + (noise > 0 ? u(rng) : 0.0f));
    return levels;
}

// The decoder starts with no knowledge of the state, so the precoder's
// memory before the first symbol is unknown: the high bit of the first
// dibit is left to the tie rule, which gives 0. The sequences start there.
std::vector<int> random_dibits(int n, std::mt19937& rng)
{
    std::vector<int> d(n);
    for (auto& x : d)
        x = static_cast<int>(rng() & 3);
    d[0] &= 1;
    return d;
}

} // namespace

TEST(SingleViterbi, MatchesTheTrellisOracle)
{
    std::mt19937 rng(31);
    std::vector<float> levels;
    // Each part restarts the encoder at state 0 while the decoder runs on, so the path may break
    // at symbols 700 and 1400. That does no harm, as the output is compared with the oracle, not
    // with the dibits sent.
    for (float noise : {0.5f, 2.0f, 4.0f}) {
        auto part = send(random_dibits(700, rng), noise, rng);
        levels.insert(levels.end(), part.begin(), part.end());
    }
    // Long enough to pass the renormalisation at 10000.
    sxtest::write_vector("viterbi_in.bin", levels);
    sxtest::run_oracle("atsc_viterbi.py");
    auto want = sxtest::read_vector<unsigned char>("viterbi_out.bin");
    ASSERT_EQ(want.size(), levels.size());
    atsci_single_viterbi v;
    for (size_t i = 0; i < levels.size(); i++)
        ASSERT_EQ(v.decode(levels[i]), want[i]) << i;
    std::remove((sxtest::data_dir() + "/viterbi_in.bin").c_str());
    std::remove((sxtest::data_dir() + "/viterbi_out.bin").c_str());
}

TEST(SingleViterbi, ModestNoiseDecodesExactly31Late)
{
    std::mt19937 rng(169);
    for (int trial = 0; trial < 20; trial++) {
        auto dibits = random_dibits(169, rng);
        // Thirty-one extra dibits push the last real ones out: dibit 168 appears at step 168 + 31
        // = 199, the final one.
        dibits.insert(dibits.end(), 31, 0);
        auto levels = send(dibits, 1.0f, rng);
        atsci_single_viterbi v;
        for (size_t i = 0; i < levels.size(); i++) {
            const int d = v.decode(levels[i]);
            // Until 31 symbols are in, the decoder has nothing to report and returns 0.
            ASSERT_EQ(d, i < 31 ? 0 : dibits[i - 31]) << trial << "/" << i;
        }
    }
}

TEST(SingleViterbi, FewBlocksWithSingleSymbolErrorsFail)
{
    std::mt19937 rng(550);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    int bad = 0;
    // Fifty blocks for each error count from 0 to 10, 550 in all. The errors sit 14 symbols apart,
    // the last at 40 + 14 * 9 = 166. Flipping the lowest bit moves a symbol to a neighbouring
    // level, such as 6 to 7, level 5 to 7.
    for (int k = 0; k <= 10; k++) {
        for (int block = 0; block < 50; block++) {
            auto dibits = random_dibits(200, rng);
            atsci_basic_trellis_encoder e;
            e.state = 0;
            std::vector<int> sym;
            for (int d : dibits)
                sym.push_back(e.encode(d));
            // k errors after the first 31 symbols, at least 8 apart.
            for (int j = 0; j < k; j++)
                sym[40 + 14 * j] ^= 1;
            atsci_single_viterbi v;
            bool wrong = false;
            for (size_t i = 0; i < sym.size(); i++) {
                const int d = v.decode(static_cast<float>(2 * sym[i] - 7) + u(rng));
                // No flush follows the block, so only dibits 0 to 168 are checked.
                if (i >= 31 && d != dibits[i - 31])
                    wrong = true;
            }
            // A block counts once, however many of its dibits are wrong.
            bad += wrong;
        }
    }
    EXPECT_LE(bad, 50);
}

// One symbol is enough here because of how the encoder forms it: the low bit of the dibit is bit 1
// of the symbol, and the high bit is the change in bit 2 since the symbol before. Hence dibit i is
// expected at step i, not 31 later.
TEST(FakeSingleViterbi, SlicesWithoutDelay)
{
    std::mt19937 rng(4);
    auto dibits = random_dibits(500, rng);
    auto levels = send(dibits, 1.0f, rng);
    atsci_fake_single_viterbi f;
    for (size_t i = 0; i < levels.size(); i++)
        ASSERT_EQ(f.decode(levels[i]), dibits[i]) << i;
}

namespace {

// 12 packets of random data through the trellis encoder, as soft segments.
void coded_group(std::mt19937& rng, atsci_trellis_encoder& enc, int first_segment,
                 std::vector<atsc_mpeg_packet_rs_encoded>& packets,
                 std::vector<atsc_soft_data_segment>& soft, float noise)
{
    packets.assign(12, atsc_mpeg_packet_rs_encoded{});
    for (int i = 0; i < 12; i++) {
        packets[i].info.set_data_segment(false, first_segment + i);
        for (auto& b : packets[i].data)
            b = static_cast<unsigned char>(rng());
    }
    // Bytes 0 to 11 give each decoder its first dibit (bits 7-6); its high
    // bit is the one the decoder cannot know from reset.
    for (int b = 0; b < 12; b++)
        packets[0].data[b] &= 0x7f;
    atsc_data_segment seg[12];
    // The caller owns the encoder, so successive groups can continue from its states.
    enc.encode(seg, packets.data());
    std::uniform_real_distribution<float> u(-noise, noise);
    soft.assign(12, atsc_soft_data_segment{});
    for (int i = 0; i < 12; i++) {
        soft[i].info = seg[i].info;
        for (int k = 0; k < 832; k++)
            soft[i].data[k] = static_cast<float>(2 * seg[i].data[k] - 7) + u(rng);
    }
}

} // namespace

TEST(ViterbiDecoder, ReturnsEachGroupOneGroupLate)
{
    std::mt19937 rng(12);
    atsci_trellis_encoder enc;
    atsci_viterbi_decoder dec;
    std::vector<atsc_mpeg_packet_rs_encoded> packets;
    std::vector<atsc_soft_data_segment> soft;
    coded_group(rng, enc, 0, packets, soft, 0.99f);
    atsc_mpeg_packet_rs_encoded out[12];
    // Each of the twelve decoders gets 828 symbols per group, and its delay is 31 + 797 = 828. The
    // first call therefore returns only the zeros the lines started with.
    dec.decode(out, soft.data());
    for (int i = 0; i < 12; i++)
        for (int b = 0; b < 207; b++)
            ASSERT_EQ(out[i].data[b], 0) << i;
    // A group of sync symbols and zeros lets the first group out.
    std::vector<atsc_soft_data_segment> empty(12);
    for (auto& s : empty) {
        std::memset(&s, 0, sizeof s);
        // Levels 5, -5, -5, 5 are the sync symbols 6, 1, 1, 6 after 2s - 7.
        s.data[0] = 5;
        s.data[1] = -5;
        s.data[2] = -5;
        s.data[3] = 5;
    }
    dec.decode(out, empty.data());
    for (int i = 0; i < 12; i++)
        ASSERT_EQ(std::memcmp(out[i].data, packets[i].data, 207), 0) << i;
}

TEST(ViterbiDecoder, LabelsMoveBackTwelveSegments)
{
    atsci_viterbi_decoder dec;
    std::vector<atsc_soft_data_segment> in(12);
    std::memset(in.data(), 0, in.size() * sizeof in[0]);
    // Labels are moved back with the data they belong to, which is one group old. Segment 0
    // becomes segment 312 - 12 = 300 of the field before, so the field bit in the flags changes as
    // well; segment 12 becomes segment 0 of the same field.
    in[0].info.set_data_segment(false, 0);
    in[1].info.set_data_segment(false, 12);
    atsc_mpeg_packet_rs_encoded out[12];
    dec.decode(out, in.data());
    EXPECT_EQ(out[0].info.flags, 0x0011);
    EXPECT_EQ(out[0].info.segment_number, 300);
    EXPECT_EQ(out[1].info.flags, 0x0009);
    EXPECT_EQ(out[1].info.segment_number, 0);
}

TEST(ViterbiDecoderBlock, FindsTheMod12BoundaryAndReportsOffsets)
{
    auto b = atsc_make_viterbi_decoder();
    EXPECT_EQ(b->name(), "atsc_viterbi_decoder");
    EXPECT_EQ(b->output_multiple(), 12);
    std::vector<int> need(1);
    b->forecast(12, need);
    EXPECT_EQ(need[0], 23); // the group may start 11 records in
    std::vector<atsc_soft_data_segment> in(36);
    std::memset(in.data(), 0, in.size() * sizeof in[0]);
    for (int i = 0; i < 36; i++)
        in[i].info.set_data_segment(false, 5 + i);
    std::vector<atsc_mpeg_packet_rs_encoded> out(24);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    testing::internal::CaptureStderr();
    // The labels run from 5 to 40. The first multiple of 12 is segment 12 at index 7, so the group
    // starts there and the block reports offset 7.
    EXPECT_EQ(b->work(12, ins, outs), 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "atsc_viterbi_decoder: new starting offset = 7\n");
    EXPECT_EQ(out[0].info.segment_number, 0); // segment 12 moved back 12
    // Moves on by the twelve records of the first call. Label 17 is now in front and segment 24 is
    // again 7 further on, so nothing is reported.
    ins[0] = &in[12];
    testing::internal::CaptureStderr();
    EXPECT_EQ(b->work(12, ins, outs), 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // same offset again
    // No boundary among the twelve.
    for (int i = 0; i < 12; i++)
        in[i].info.segment_number = static_cast<uint16_t>(12 * i + 1);
    ins[0] = in.data();
    testing::internal::CaptureStderr();
    // Labels 1, 13, 25 and so on all leave 1 when divided by 12, so no group can start. The block
    // says so and still returns 12.
    EXPECT_EQ(b->work(12, ins, outs), 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "!!!atsc_viterbi_decoder: no mod-12 boundary found\a\n");
}

TEST(DsToSoftds, MapsSymbolsToLevels)
{
    auto b = atsc_make_ds_to_softds();
    EXPECT_EQ(b->name(), "atsc_ds_to_softds");
    std::vector<atsc_data_segment> in(1);
    in[0].info.set_data_segment(true, 17);
    for (int k = 0; k < 832; k++)
        in[0].data[k] = static_cast<unsigned char>(k % 8);
    std::vector<atsc_soft_data_segment> out;
    atsctest::run_work(*b, in, out);
    EXPECT_EQ(out[0].info.flags, in[0].info.flags);
    EXPECT_EQ(out[0].info.segment_number, 17);
    // An exact comparison is right here, since small whole numbers have exact float values. k % 8
    // takes in all eight symbols, from -7 to 7.
    for (int k = 0; k < 832; k++)
        ASSERT_EQ(out[0].data[k], static_cast<float>(2 * (k % 8) - 7));
}

// The twelve decoders of a group give what twelve single decoders give when
// fed through muxgen's tables, with the 797-symbol lines behind them.
TEST(ViterbiDecoder, EqualsTwelveSingleDecodersThroughTheTables)
{
    sxtest::scratch_dir dir("viterbi-tables");
    const std::string path = dir.path() + "/mux";
    ASSERT_EQ(sxtest::run_child({SX_MUXGEN, "-o", path}).exit_code, 0);
    const std::string text = atsctest::read_file(path);
    const auto syms = atsctest::numbers_of(text, "enco_which_syms");
    const auto dibits = atsctest::numbers_of(text, "enco_which_dibits");
    // For each decoder the table lists the places of its 828 symbols within the 9984 of a group:
    // 832 per segment less the four sync symbols.
    ASSERT_EQ(syms.size(), 12u * 828);

    std::mt19937 rng(9984);
    std::normal_distribution<float> g(0.0f, 3.0f);
    atsci_viterbi_decoder dec;
    // Decoders and lines are created once, outside the group loop, because dec also keeps its
    // state from group to group.
    atsci_single_viterbi single[12];
    std::vector<interleaver_fifo<unsigned char>> lines(12, interleaver_fifo<unsigned char>(797));
    std::vector<float> in(9984);
    // Enough groups for the metrics to pass the renormalisation.
    for (int group = 0; group < 6; group++) {
        // The input is pure noise, not a coded signal, so ties and unlikely paths get tried too.
        // Odd groups are ten times louder, which makes the metrics grow faster.
        for (float& x : in)
            x = g(rng) * (group % 2 ? 10.0f : 1.0f);
        std::vector<unsigned char> got(2484), want(2484, 0);
        dec.decode_helper(got.data(), in.data());
        for (int i = 0; i < 12; i++)
            for (int n = 0; n < 828; n++) {
                // exchange() puts the new dibit into the line and hands back the one that entered
                // 797 symbols earlier.
                const unsigned char d = lines[i].exchange(
                    static_cast<unsigned char>(single[i].decode(in[syms[i * 828 + n]])));
                // The table gives the bit position of the dibit in the output: 14 means byte 1,
                // shift 6, so the top two bits. Only those two bits are replaced, as four dibits
                // share a byte.
                const unsigned b = dibits[i * 828 + n];
                want[b / 8] =
                    static_cast<unsigned char>((want[b / 8] & ~(3u << (b % 8))) | (d << (b % 8)));
            }
        ASSERT_EQ(got, want) << "group " << group;
    }
}
