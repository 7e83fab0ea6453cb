/*
 * Feeds the field sync demux a sample stream and a parallel stream of position tags, then checks
 * the segments and the messages on stderr that come out. Each case builds its tags piece by piece,
 * and the samples are numbered by index, so the first sample of an output segment tells where in
 * the input it was taken from. The table repeats each case with several limits on the run, because
 * neither the leading segments nor the required messages may depend on how the work is cut up.
 */
#include <atsc_field_sync_demux.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Puts the symbol in bits 0 to 9, the segment in bits 10 to 18, the field in bit 19 and the lock
// in bit 20. A symbol must stay below 1024 and a segment below 512, or it spills into its
// neighbour. Locked, segment 511, field 1, symbol 0 gives 1048576 + 524288 + 523264 = 2096128.
int tag(bool locked, int segment, int field, int symbol)
{
    return (locked ? 1 << 20 : 0) | (field << 19) | (segment << 10) | symbol;
}

// A tag stream built piece by piece; the samples carry their own index.
struct stream {
    std::vector<int> tags;
    void unlocked(int n)
    {
        for (int i = 0; i < n; i++)
            tags.push_back(tag(false, 0, 0, 0));
    }
    void segment(int number, int field)
    {
        for (int i = 0; i < 832; i++)
            tags.push_back(tag(true, number, field, i));
    }
    void field(int field, int data_segments)
    {
        // Number 511 stands for the field sync; it goes first, so data segment s starts 832 * (s +
        // 1) tags after the sync does.
        segment(511, field);
        for (int s = 0; s < data_segments; s++)
            segment(s, field);
    }
    void broken(int n) // locked but not on a segment boundary
    {
        // The symbol runs from 100 to 599 and wraps, so it is never 0 and no tag here can pass for
        // the start of a segment.
        for (int i = 0; i < n; i++)
            tags.push_back(tag(true, 7, 0, 100 + i % 500));
    }
};

struct result {
    std::string err;
    std::vector<atsc_soft_data_segment> out;
};

result run(const stream& s, int max)
{
    // Indexes stay exact in a float up to 2^24; the longest case has 1 + 832 * 317 = 263745
    // samples, so the checks can compare for equality.
    std::vector<float> x(s.tags.size());
    for (size_t i = 0; i < x.size(); i++)
        x[i] = static_cast<float>(i);
    auto tb = sx_make_top_block("demux");
    auto xs = sx_make_vector_source_f(x, false, 1);
    auto ts = sx_make_vector_source_i(s.tags, false, 1);
    auto demux = atsc_make_field_sync_demux();
    auto sink = sx_make_vector_sink_b(sizeof(atsc_soft_data_segment));
    tb->connect(xs, 0, demux, 0);
    tb->connect(ts, 0, demux, 1);
    tb->connect(demux, 0, sink, 0);
    testing::internal::CaptureStderr();
    tb->run(max);
    result r;
    r.err = testing::internal::GetCapturedStderr();
    auto bytes = sink->data();
    r.out.resize(bytes.size() / sizeof(atsc_soft_data_segment));
    std::memcpy(r.out.data(), bytes.data(), bytes.size());
    return r;
}

struct expected_segment {
    uint16_t flags;
    uint16_t number;
    float first_sample; // the absolute index of the segment's first symbol
};

} // namespace

TEST(FieldSyncDemux, ForecastAsksTwoSegmentsOfSlack)
{
    auto d = atsc_make_field_sync_demux();
    EXPECT_EQ(d->name(), "atsc_field_sync_demux");
    std::vector<int> need(2);
    d->forecast(3, need);
    EXPECT_EQ(need, (std::vector<int>{3 * 832 + 1664, 3 * 832 + 1664}));
}

TEST(FieldSyncDemux, TagStreamsAsATable)
{
    struct row {
        const char* what;
        stream s;
        std::string err;
        std::vector<expected_segment> want;
        // A message that shows up for some limits only; it is cut from the captured text before
        // the comparison. Empty if the case has none.
        std::string optional;
    };
    std::vector<row> rows;
    {
        row r{"mid-segment start, then a field-2 sync", {}, {}, {}, {}};
        r.s.unlocked(500);
        r.s.field(1, 3);
        r.s.segment(3, 1); // slack: the block reads two segments ahead
        r.s.segment(4, 1);
        r.s.segment(5, 1);
        r.err = "atsc_field_sync_demux: synced (FIELD-2) at 500 [delta = 500]\n";
        // The sync fills 500 to 1331, so data starts at 1332. In the flags, 0x10 goes with field
        // 1, 0x08 with the first segment after the sync and 0x01 with each segment.
        r.want = {{0x0019, 0, 500 + 832}, {0x0011, 1, 500 + 2 * 832}, {0x0011, 2, 500 + 3 * 832}};
        rows.push_back(r);
    }
    {
        row r{"field-1 sync", {}, {}, {}, {}};
        r.s.unlocked(10);
        r.s.field(0, 4);
        r.err = "atsc_field_sync_demux: synced (FIELD-1) at 10 [delta = 10]\n";
        r.want = {{0x0009, 0, 10 + 832}, {0x0001, 1, 10 + 2 * 832}};
        rows.push_back(r);
    }
    {
        row r{"a 313th data segment overflows", {}, {}, {}, {}};
        r.s.unlocked(1);
        r.s.field(0, 316);
        r.err = "atsc_field_sync_demux: synced (FIELD-1) at 1 [delta = 1]\n"
                "atsc_field_sync_demux: segment number overflow\n";
        // Numbers 0 to 311 are used up here. The next segment, at 1 + 832 * 313 = 260417, is
        // expected to start again at number 0 with the first-segment flag, although no sync
        // precedes it.
        for (int s = 0; s < 312; s++)
            r.want.push_back({static_cast<uint16_t>(s == 0 ? 0x0009 : 0x0001),
                              static_cast<uint16_t>(s), static_cast<float>(1 + 832 * (s + 1))});
        r.want.push_back({0x0009, 0, static_cast<float>(1 + 832 * 313)});
        rows.push_back(r);
    }
    {
        row r{"sync lost inside the data, found again", {}, {}, {}, {}};
        r.s.unlocked(4);
        r.s.field(1, 2); // 4 .. 2499
        r.s.broken(900); // 2500 .. 3399
        r.s.field(0, 4); // 3400 ..
        const std::string at = std::to_string(4 + 3 * 832);
        // A call that runs into the loss also reports it with one blank;
        // calls that end just before it do not.
        r.optional = "atsc_field_sync_demux: lost sync at " + at + "\n";
        r.err = "atsc_field_sync_demux: synced (FIELD-2) at 4 [delta = 4]\n"
                "atsc_field_sync_demux: lost sync at  " +
                at +
                "\n"
                "atsc_field_sync_demux: synced (FIELD-1) at " +
                std::to_string(4 + 3 * 832 + 900) + " [delta = 900]\n";
        // Sync is lost at 2500 and found at 3400, so delta counts from the loss, and data resumes
        // at 3400 + 832 = 4232.
        r.want = {{0x0019, 0, 4 + 832},
                  {0x0011, 1, 4 + 2 * 832},
                  {0x0009, 0, static_cast<float>(4 + 3 * 832 + 900 + 832)}};
        rows.push_back(r);
    }
    for (const row& r : rows) {
        for (int max : {1, 7, 100000}) {
            SCOPED_TRACE(std::string(r.what) + " max " + std::to_string(max));
            result got = run(r.s, max);
            if (!r.optional.empty()) {
                // The required message has two blanks before the position, so this search for one
                // blank cannot remove it by mistake.
                const size_t at = got.err.find(r.optional);
                if (at != std::string::npos)
                    got.err.erase(at, r.optional.size());
            }
            EXPECT_EQ(got.err, r.err);
            // Slack segments may come out too and are not checked; stopping here on a shortfall
            // keeps the loop below inside the output.
            ASSERT_GE(got.out.size(), r.want.size());
            for (size_t i = 0; i < r.want.size(); i++) {
                EXPECT_EQ(got.out[i].info.flags, r.want[i].flags) << i;
                EXPECT_EQ(got.out[i].info.segment_number, r.want[i].number) << i;
                EXPECT_EQ(got.out[i].data[0], r.want[i].first_sample) << i;
                EXPECT_EQ(got.out[i].data[831], r.want[i].first_sample + 831) << i;
            }
        }
    }
}
