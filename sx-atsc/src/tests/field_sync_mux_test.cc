/*
 * Checks the PN sequences, the field sync segment built from them, and the mux that puts such a
 * segment in front of each field of 312 data segments. The layout test compares
 * init_field_sync_common with the sequences position by position; the mux tests then use that
 * function to compute the sync they expect. The state to follow is the last 12 symbols of a field,
 * which the mux keeps and repeats at the end of the next field sync. The mux is run both inside a
 * graph and by direct calls to work.
 */
#include <atsc_field_sync_mux.h>
#include <atsc_pnXXX.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

// The script reads the two written sequences and leaves its findings in pn_props.txt. Counts and
// correlation stay the same if a sequence is rotated, so the first bits are compared as well to
// fix where it starts.
TEST(PnSequences, AreMaximalLengthSequences)
{
    sxtest::write_vector("pn511.bin", std::vector<unsigned char>(atsc_pn511, atsc_pn511 + 511));
    sxtest::write_vector("pn63.bin", std::vector<unsigned char>(atsc_pn63, atsc_pn63 + 63));
    sxtest::run_oracle("atsc_pn.py");
    std::ifstream in(sxtest::data_dir() + "/pn_props.txt");
    std::stringstream s;
    s << in.rdbuf();
    // Ones, zeros, peak, and the one value off the peak.
    EXPECT_EQ(s.str(), "pn511 256 255 511 -1\npn63 32 31 63 -1\n");
    for (const char* f : {"pn511.bin", "pn63.bin", "pn_props.txt"})
        std::remove((sxtest::data_dir() + "/" + f).c_str());
    // The pre-loads open the sequences.
    const unsigned char p511[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char p63[6] = {1, 0, 0, 1, 1, 1};
    EXPECT_EQ(std::memcmp(atsc_pn511, p511, 9), 0);
    EXPECT_EQ(std::memcmp(atsc_pn63, p63, 6), 0);
}

namespace {
// Gives the symbol for a PN bit; as a level 2 * v - 7 the symbols 6 and 1 are +5 and -5.
unsigned char mapped(int bit)
{
    return bit ? 6 : 1;
}
} // namespace

TEST(FieldSync, LayoutPositionByPosition)
{
    unsigned char saved[12];
    for (int i = 0; i < 12; i++)
        saved[i] = static_cast<unsigned char>(i % 8);
    const unsigned char mode[24] = {1, 1, 1, 1, 6, 1, 6, 1, 1, 6, 1, 6,
                                    6, 6, 6, 6, 1, 6, 1, 6, 6, 1, 6, 1};
    for (int invert : {0, 1}) {
        SCOPED_TRACE(invert);
        unsigned char s[832];
        // 0xEE is no valid symbol, so a position that the function fails to write shows up in the
        // checks below.
        std::memset(s, 0xEE, sizeof s);
        init_field_sync_common(s, invert, saved);
        const unsigned char sync[4] = {6, 1, 1, 6};
        EXPECT_EQ(std::memcmp(s, sync, 4), 0);
        // The parts adjoin without a gap: 4 + 511 = 515, three PN63 runs of 63 end at 703, 24 mode
        // symbols end at 727, 92 more PN63 symbols end at 819, and 12 saved ones end at 831.
        for (int i = 4; i <= 514; i++)
            ASSERT_EQ(s[i], mapped(atsc_pn511[i - 4])) << i;
        for (int i = 515; i <= 577; i++)
            ASSERT_EQ(s[i], mapped(atsc_pn63[i - 515])) << i;
        // Only the middle PN63 changes with invert, so it alone tells the two kinds of field
        // apart.
        for (int i = 578; i <= 640; i++)
            ASSERT_EQ(s[i], mapped(atsc_pn63[i - 578] ^ invert)) << i;
        for (int i = 641; i <= 703; i++)
            ASSERT_EQ(s[i], mapped(atsc_pn63[i - 641])) << i;
        EXPECT_EQ(std::memcmp(&s[704], mode, 24), 0);
        // These 92 symbols are one whole PN63 and its first 29 bits again, hence the modulo.
        for (int i = 728; i <= 819; i++)
            ASSERT_EQ(s[i], mapped(atsc_pn63[(i - 728) % 63])) << i;
        EXPECT_EQ(std::memcmp(&s[820], saved, 12), 0);
    }
}

namespace {

// Fields of 312 data segments, alternately without and with PLINFO_FIELD2;
// the symbols tell the segments apart.
std::vector<atsc_data_segment> fields(int count, std::mt19937& rng)
{
    std::vector<atsc_data_segment> v(static_cast<size_t>(count) * 312);
    for (size_t k = 0; k < v.size(); k++) {
        // Clearing the whole struct first gives every byte a known value, which the bytewise
        // comparisons rely on.
        std::memset(&v[k], 0, sizeof v[k]);
        v[k].info.set_data_segment((k / 312) % 2 == 1, static_cast<int>(k % 312));
        for (auto& b : v[k].data)
            b = static_cast<unsigned char>(rng() % 8);
    }
    return v;
}

std::vector<unsigned char> as_bytes(const std::vector<atsc_data_segment>& v)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    return std::vector<unsigned char>(p, p + v.size() * sizeof(atsc_data_segment));
}

class FieldSyncGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // Set before the test body builds its graph, replacing any value already there; TearDown
    // removes it so that later tests do not inherit it.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

} // namespace

TEST_P(FieldSyncGraph, EveryFieldGoesOutAs313SegmentsWithNoneLost)
{
    std::mt19937 rng(313);
    const auto in = fields(3, rng);
    for (int max : {1, 7, 100000}) {
        SCOPED_TRACE(max);
        auto tb = sx_make_top_block("field_sync");
        auto src = sx_make_vector_source_b(as_bytes(in), false, sizeof(atsc_data_segment));
        auto mux = atsc_make_field_sync_mux();
        auto sink = sx_make_vector_sink_b(sizeof(atsc_data_segment));
        tb->connect(src, 0, mux, 0);
        tb->connect(mux, 0, sink, 0);
        tb->run(max);
        auto bytes = sink->data();
        // Three fields of 312 segments gain one sync each: 936 go in and 939 come out, so nothing
        // may be held back at the end.
        ASSERT_EQ(bytes.size(), 3u * 313 * sizeof(atsc_data_segment));
        const atsc_data_segment* out = reinterpret_cast<const atsc_data_segment*>(bytes.data());
        unsigned char saved[12] = {}; // symbol 0 before any segment 311
        for (int f = 0; f < 3; f++) {
            const atsc_data_segment& fs = out[313 * f];
            EXPECT_EQ(fs.info.flags, 0);
            EXPECT_EQ(fs.info.segment_number, 0);
            unsigned char want[832];
            // Fields 0 and 2 are built without PLINFO_FIELD2 and field 1 with it, which makes f %
            // 2 the expected invert value.
            init_field_sync_common(want, f % 2, saved);
            EXPECT_EQ(std::memcmp(fs.data, want, 832), 0) << f;
            // Output 313 * f is the sync, so data segment s follows at 313 * f + 1 + s. The 836
            // bytes cover the info as well as the 832 symbols.
            for (int s = 0; s < 312; s++)
                ASSERT_EQ(std::memcmp(&out[313 * f + 1 + s], &in[312 * f + s], 836), 0)
                    << f << "/" << s;
            // Must come after the checks of this field: these symbols belong in the sync of the
            // next one, while the first sync carries zeros.
            std::memcpy(saved, &in[312 * f + 311].data[820], 12);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FieldSyncGraph, ::testing::Values("TPB", "STS"));

TEST(FieldSyncMux, OneItemCallGivesTheFieldSyncAloneAndSegment311WithoutDataFlagIsIgnored)
{
    auto mux = atsc_make_field_sync_mux();
    EXPECT_EQ(mux->name(), "atsc_field_sync_mux");
    std::vector<atsc_data_segment> in(3);
    std::memset(in.data(), 0, in.size() * sizeof in[0]);
    in[0].info.segment_number = 311; // no PLINFO_DATA_SEGMENT: not saved
    std::memset(in[0].data, 5, 832);
    in[1].info.set_data_segment(true, 0);
    std::memset(in[1].data, 3, 832);
    std::vector<atsc_data_segment> out(3);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(mux->work(1, ins, outs), 1);
    EXPECT_EQ(std::memcmp(&out[0], &in[0], sizeof in[0]), 0);
    // The same input is offered to both of the next calls. The first has room for the sync only,
    // so the segment itself must still come out of the second.
    ins[0] = &in[1];
    EXPECT_EQ(mux->work(1, ins, outs), 1);
    unsigned char want[832];
    // Had the 5s of in[0] been saved, the sync would end in them instead of zeros.
    const unsigned char zeros[12] = {};
    init_field_sync_common(want, 1, zeros);
    EXPECT_EQ(std::memcmp(out[0].data, want, 832), 0);
    EXPECT_EQ(out[0].info.flags, 0);
    // The next call gives the data segment.
    EXPECT_EQ(mux->work(1, ins, outs), 1);
    EXPECT_EQ(std::memcmp(&out[0], &in[1], sizeof in[1]), 0);
}
