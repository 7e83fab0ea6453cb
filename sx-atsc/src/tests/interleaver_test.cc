/*
 * Tests the interleaving at three levels: the single delay line, the generic branch commutator,
 * and the record-level classes and blocks built for 207-byte records. Small cases are checked
 * against sequences written out by hand, and the full interleaver against bytes computed by an
 * outside script. The paired tests feed an interleaver straight into its deinterleaver and expect
 * the input back after a fixed delay, with labels moved by the same number of records. The state
 * carries over between calls, so records must go in stream order and each case builds fresh
 * objects.
 */
#include <atsc_deinterleaver.h>
#include <atsc_interleaver.h>
#include <atsci_data_interleaver.h>
#include <convolutional_interleaver.h>
#include <interleaver_fifo.h>

#include "work_driver.h"

#include <oracle.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

// A line of size n returns what went in n calls earlier and 0 until then. Size 4 gives 0 four
// times and then 1 on the fifth call; size 0 hands the argument straight back.
TEST(InterleaverFifo, DelaysBySizeCalls)
{
    for (unsigned size : {0u, 1u, 4u}) {
        SCOPED_TRACE(size);
        interleaver_fifo<int> f(size);
        for (int i = 1; i <= 12; i++) {
            const int want = i > static_cast<int>(size) ? i - static_cast<int>(size) : 0;
            EXPECT_EQ(f.exchange(i), want) << i;
        }
        // The line still holds the last values pushed, so zeros here show that reset() clears the
        // contents. For size 0 the loop does not run.
        f.reset();
        for (unsigned i = 0; i < size; i++)
            EXPECT_EQ(f.exchange(100), 0);
    }
}

TEST(ConvolutionalInterleaver, FourBranchSequences)
{
    convolutional_interleaver<int> il(true, 4, 1);
    std::vector<int> got;
    for (int i = 1; i <= 16; i++)
        got.push_back(il.shift(i));
    // Branch k holds its input back for k passes of four calls. The 2 enters branch 1 on call 2
    // and leaves on call 6; the 4 enters branch 3 on call 4 and leaves on call 16.
    const std::vector<int> interleaved{1, 0, 0, 0, 5, 2, 0, 0, 9, 6, 3, 0, 13, 10, 7, 4};
    EXPECT_EQ(got, interleaved);

    convolutional_interleaver<int> dl(false, 4, 1);
    got.clear();
    for (int x : interleaved)
        got.push_back(dl.shift(x));
    // Every value waits three passes in total, split between the two sides, so twelve zeros come
    // before the 1.
    std::vector<int> want(12, 0);
    want.insert(want.end(), {1, 2, 3, 4});
    EXPECT_EQ(got, want);
}

TEST(ConvolutionalInterleaver, PairDelays)
{
    struct row {
        int banks, step, delay;
    };
    // The delay is banks * (banks - 1) * step: 4 * 3 * 1 = 12, 4 * 3 * 2 = 24 and 52 * 51 * 4 =
    // 10608.
    for (const row& r : {row{4, 1, 12}, row{4, 2, 24}, row{52, 4, 10608}}) {
        SCOPED_TRACE(r.banks * 100 + r.step);
        convolutional_interleaver<int> il(true, r.banks, r.step);
        convolutional_interleaver<int> dl(false, r.banks, r.step);
        EXPECT_EQ(il.pair_delay(), r.delay);
        for (int i = 0; i < r.delay + 3 * r.banks; i++) {
            // Inputs start at 1, so a 0 can only be the initial fill and never data.
            const int want = i < r.delay ? 0 : i - r.delay + 1;
            ASSERT_EQ(dl.shift(il.shift(i + 1)), want) << i;
        }
    }
}

namespace {

// Labels count on from first_segment through alternating fields of 312 segments: 311 is the last
// of the first field, 312 is segment 0 of the second, 624 is segment 0 of a first field again. The
// generator is taken by reference, so successive calls draw different bytes.
std::vector<atsc_mpeg_packet_rs_encoded> numbered_records(int count, int first_segment,
                                                          std::mt19937& rng)
{
    std::vector<atsc_mpeg_packet_rs_encoded> v(count);
    for (int k = 0; k < count; k++) {
        const int s = first_segment + k;
        v[k].info.set_data_segment((s / 312) % 2 == 1, s % 312);
        for (auto& b : v[k].data)
            b = static_cast<unsigned char>(rng());
    }
    return v;
}

} // namespace

TEST(DataInterleaver, MatchesTheDequeModelOfTheStandard)
{
    std::mt19937 rng(52);
    // 700 records cross the field starts at 312 and 624. The model gets plain bytes without
    // labels; a field is 312 * 207 = 64584 bytes, exactly 1242 passes over 52 branches, so a
    // restart at a field start changes nothing.
    auto in = numbered_records(700, 0, rng);
    std::vector<unsigned char> bytes;
    for (const auto& r : in)
        bytes.insert(bytes.end(), r.data, r.data + ATSC_RS_BLOCK_BYTES);
    sxtest::write_vector("interleaver_in.bin", bytes);
    sxtest::run_oracle("atsc_interleaver.py");
    auto want = sxtest::read_vector<unsigned char>("interleaver_out.bin");
    ASSERT_EQ(want.size(), bytes.size());
    atsci_data_interleaver il;
    for (size_t k = 0; k < in.size(); k++) {
        atsc_mpeg_packet_rs_encoded out;
        il.interleave(out, in[k]);
        ASSERT_EQ(std::memcmp(out.data, &want[k * ATSC_RS_BLOCK_BYTES], ATSC_RS_BLOCK_BYTES), 0)
            << k;
        // The label goes through undelayed, although the bytes beside it come from several
        // records.
        EXPECT_EQ(std::memcmp(&out.info, &in[k].info, sizeof(plinfo)), 0);
    }
    std::remove((sxtest::data_dir() + "/interleaver_in.bin").c_str());
    std::remove((sxtest::data_dir() + "/interleaver_out.bin").c_str());
}

// The pair returns every record's data 52 records later, and labels it as
// that record; 13 unflagged records before the first field start do not
// put it out of step.
TEST(DataInterleaver, PairDelaysEveryRecordBy52)
{
    for (int lead_in : {0, 13}) {
        SCOPED_TRACE(lead_in);
        std::mt19937 rng(7);
        atsci_data_interleaver il;
        atsci_data_deinterleaver dl;
        atsc_mpeg_packet_rs_encoded mid, out;
        // 13 records are 2691 bytes, 51 passes and 39 bytes over, so the commutator stands at
        // branch 39 when the first flagged record arrives. Starting at segment 5 keeps the
        // first-segment flag out of the lead-in.
        auto junk = numbered_records(lead_in, 5, rng);
        for (auto& j : junk)
            il.interleave(mid, j); // the deinterleaver never sees these
        auto in = numbered_records(2 * 312 + 100, 0, rng);
        for (size_t k = 0; k < in.size(); k++) {
            il.interleave(mid, in[k]);
            dl.deinterleave(out, mid);
            if (k < 52) {
                // After a lead-in the interleaver still holds junk bytes, so the early output is
                // zero only without one.
                if (lead_in == 0) {
                    for (unsigned char b : std::vector<unsigned char>(out.data, out.data + 207))
                        ASSERT_EQ(b, 0) << k;
                }
                continue;
            }
            ASSERT_EQ(std::memcmp(out.data, in[k - 52].data, ATSC_RS_BLOCK_BYTES), 0) << k;
            EXPECT_EQ(out.info.flags, in[k - 52].info.flags) << k;
            EXPECT_EQ(out.info.segment_number, in[k - 52].info.segment_number) << k;
        }
    }
}

TEST(DataInterleaverBlocks, LabelsAndNames)
{
    auto il = atsc_make_interleaver();
    auto dl = atsc_make_deinterleaver();
    EXPECT_EQ(il->name(), "atsc_interleaver");
    EXPECT_EQ(dl->name(), "atsc_deinterleaver");
    std::vector<atsc_mpeg_packet_rs_encoded> in(2);
    std::memset(in.data(), 0, in.size() * sizeof in[0]);
    in[0].info.set_data_segment(false, 0);
    in[1].info.set_data_segment(true, 0);
    std::vector<atsc_mpeg_packet_rs_encoded> mid, out;
    atsctest::run_work(*il, in, mid);
    EXPECT_EQ(mid[0].info.flags, 0x0009);
    EXPECT_EQ(mid[1].info.flags, 0x0019);
    atsctest::run_work(*dl, in, out);
    // Going back 52 segments from segment 0 lands on 312 - 52 = 260 of the field before. The
    // first-segment flag goes and the field bit flips: first field 0x0009 becomes 0x0011, second
    // field 0x0019 becomes 0x0001.
    EXPECT_EQ(out[0].info.flags, 0x0011);
    EXPECT_EQ(out[0].info.segment_number, 260);
    EXPECT_EQ(out[1].info.flags, 0x0001);
    EXPECT_EQ(out[1].info.segment_number, 260);
}
