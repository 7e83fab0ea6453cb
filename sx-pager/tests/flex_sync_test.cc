#include "flex_support.h"

#include <pager_flex_sync.h>
#include <pager_slicer_fb.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct sync_result {
    std::vector<std::vector<unsigned char>> phases;
};

// The transmitter's levels through a slicer without averaging (-3, -1, 1,
// 3 become symbols 0 to 3) into the synchroniser.
sync_result run_sync(const std::vector<float>& levels, int max_noutput = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("flex_sync");
    auto src = sx_make_vector_source_f(levels, false, 1);
    auto slicer = pager_make_slicer_fb(0.0f);
    auto sync = pager_make_flex_sync();
    tb->connect(src, 0, slicer, 0);
    tb->connect(slicer, 0, sync, 0);
    std::vector<sx_vector_sink_b_sptr> sinks;
    for (int p = 0; p < 4; p++) {
        sinks.push_back(sx_make_vector_sink_b(1));
        tb->connect(sync, p, sinks[p], 0);
    }
    tb->run(max_noutput);
    sync_result r;
    for (auto& s : sinks)
        r.phases.push_back(s->data());
    return r;
}

std::vector<float> levels_of_file(const std::string& name)
{
    return sxtest::read_vector<float>(name + ".f32");
}

std::vector<unsigned char> symbols_of_file(const std::string& name)
{
    return flextest::symbols_of(sxtest::read_vector<float>(name + ".f32"));
}

// The bits that the transmitter put on phase p of frame f.
std::vector<unsigned char> want_bits(const std::string& name, int frame, int p)
{
    std::vector<unsigned char> all = sxtest::read_vector<unsigned char>(name + ".bits");
    size_t at = (frame * 4 + p) * 2816;
    return std::vector<unsigned char>(all.begin() + at, all.begin() + at + 2816);
}

} // namespace

// Every mode: 2816 items per output and frame, phases as the mode carries
// them (A; A, B; A to D), the others zero.
TEST(FlexSync, EveryModeDeliversTheTransmittedPhaseBits)
{
    for (int mode = 0; mode < 4; mode++) {
        SCOPED_TRACE(mode);
        std::string name = "sync_mode" + std::to_string(mode);
        flextest::generate(name, "scenario=mode" + std::to_string(mode));
        sync_result r = run_sync(levels_of_file(name));
        for (int p = 0; p < 4; p++) {
            SCOPED_TRACE(p);
            ASSERT_EQ(2816u, r.phases[p].size());
            EXPECT_EQ(want_bits(name, 0, p), r.phases[p]);
        }
        if (mode == 0) {
            for (int p = 1; p < 4; p++)
                EXPECT_EQ(std::vector<unsigned char>(2816, 0), r.phases[p]);
        }
    }
}

TEST(FlexSync, ToleratesThreeWrongMarkerAndCodeBitsButNotFour)
{
    struct Case {
        int marker_errors, code_errors;
        bool found;
    } cases[] = {{3, 3, true}, {4, 0, false}, {0, 4, false}, {3, 0, true}, {0, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.marker_errors) + "/" + std::to_string(c.code_errors));
        flextest::generate("sync_err",
                           "scenario=mode1 marker_errors=" + std::to_string(c.marker_errors) +
                               " code_errors=" + std::to_string(c.code_errors));
        sync_result r = run_sync(levels_of_file("sync_err"));
        ASSERT_EQ(c.found ? 2816u : 0u, r.phases[0].size());
        if (c.found) {
            EXPECT_EQ(want_bits("sync_err", 0, 1), r.phases[1]);
        }
    }
}

TEST(FlexSync, UnknownCodeIsReportedOncePerSamplePhase)
{
    flextest::generate("sync_unknown", "scenario=mode0 code=1234EDCB");
    testing::internal::CaptureStderr();
    sync_result r = run_sync(levels_of_file("sync_unknown"));
    std::string err = testing::internal::GetCapturedStderr();
    std::string line = "Unknown sync code detected: 1234EDCB\n";
    std::string want;
    for (int i = 0; i < 10; i++)
        want += line;
    EXPECT_EQ(want, err);
    EXPECT_TRUE(r.phases[0].empty());
}

// Only phases 8, 9, 0 and 1 see the pattern, so the centre is phase 0; the
// transmitter puts the frame's bits on phase 0 and their inverse elsewhere.
TEST(FlexSync, CentreOfAWrappingPhaseRun)
{
    flextest::generate("sync_wrap", "scenario=mode0 wrap=1");
    sync_result r = run_sync(levels_of_file("sync_wrap"));
    ASSERT_EQ(2816u, r.phases[0].size());
    EXPECT_EQ(want_bits("sync_wrap", 0, 0), r.phases[0]);
}

// Called by hand with few output items and the whole frame readable,
// general_work writes at most what it was offered, leaves the rest of the
// output untouched and consumes only the samples it used: the frame still
// comes out whole.
TEST(FlexSync, NeverWritesMoreThanOffered)
{
    flextest::generate("sync_split", "scenario=mode3");
    std::vector<unsigned char> in = symbols_of_file("sync_split");
    const int guard = 16;
    for (int offer : {1, 7, 100}) {
        SCOPED_TRACE(offer);
        sx_block_sptr sync = pager_make_flex_sync();
        sxtest::wired_input<unsigned char> input(sync, 4, in);
        sx_buffer_reader_sptr reader = input.reader;
        std::vector<std::vector<unsigned char>> got(4);
        while (reader->items_available() > 0) {
            std::vector<std::vector<unsigned char>> out(
                4, std::vector<unsigned char>(offer + guard, 0xAA));
            std::vector<void*> outs;
            for (auto& o : out)
                outs.push_back(o.data());
            std::vector<const void*> ins{reader->read_pointer()};
            std::vector<int> nin{reader->items_available()};
            int n = sync->general_work(offer, nin, ins, outs);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, offer);
            for (int p = 0; p < 4; p++) {
                for (int g = n; g < offer + guard; g++)
                    ASSERT_EQ(0xAA, out[p][g]);
                got[p].insert(got[p].end(), out[p].begin(), out[p].begin() + n);
            }
        }
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(want_bits("sync_split", 0, p), got[p]);
    }
}
