// The receiver's loops, field sync blocks and equaliser fed what no
// receiver should see: sustained levels far beyond any signal's, constant
// NaN or infinities, and random bytes read as floats. Whatever comes out,
// the blocks must neither crash nor hang. Each case runs in a fresh process
// with a time limit (the test program runs itself with the probe below),
// under both schedulers.

#include "child_process.h"

#include <atsc_bit_timing_loop.h>
#include <atsc_equalizer.h>
#include <atsc_field_sync_demux.h>
#include <atsc_fpll.h>
#include <atsc_fs_checker.h>
#include <atsc_syminfo.h>
#include <atsc_types.h>

#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int NSAMPLES = 1 << 18;
constexpr int SEGMENT = 832;

// The samples named by `kind`: "level:L" uniform in -L ... L, "bytes"
// random bytes read as floats, "nan", "inf" or "-inf" throughout.
std::vector<float> garbage(const std::string& kind)
{
    std::mt19937 rng(5);
    std::vector<float> v(NSAMPLES);
    if (kind.rfind("level:", 0) == 0) {
        const float level = std::strtof(kind.c_str() + 6, nullptr);
        std::uniform_real_distribution<float> u(-level, level);
        for (float& x : v)
            x = u(rng);
    } else if (kind == "bytes") {
        for (float& x : v) {
            const uint32_t w = static_cast<uint32_t>(rng());
            std::memcpy(&x, &w, sizeof x);
        }
    } else {
        const float c = kind == "nan"   ? std::numeric_limits<float>::quiet_NaN()
                        : kind == "inf" ? std::numeric_limits<float>::infinity()
                                        : -std::numeric_limits<float>::infinity();
        std::fill(v.begin(), v.end(), c);
    }
    return v;
}

// Well-formed symbol tags of locked segments with a field sync every 313
// segments, as words.
std::vector<int> field_tags()
{
    std::vector<int> t(NSAMPLES);
    for (int n = 0; n < NSAMPLES; n++) {
        atsc::syminfo s{};
        const int segment = (n / SEGMENT) % 313;
        s.symbol_index = static_cast<unsigned>(n % SEGMENT);
        s.segment_index = static_cast<unsigned>(segment == 0 ? 511 : segment - 1);
        s.field_index = static_cast<unsigned>((n / (SEGMENT * 313)) & 1);
        s.locked = 1;
        std::memcpy(&t[n], &s, sizeof s);
    }
    return t;
}

// Runs the graph named by SX_GARBAGE_GRAPH on the samples named by
// SX_GARBAGE_INPUT and prints "ok" when it ends. Registered only in the
// child processes.
class garbage_probe : public ::testing::Test {
    void TestBody() override
    {
        const std::string graph = std::getenv("SX_GARBAGE_GRAPH");
        const auto samples = garbage(std::getenv("SX_GARBAGE_INPUT"));
        auto tb = sx_make_top_block("garbage");
        auto src = sx_make_vector_source_f(samples, false, 1);
        auto float_sink = [] { return sx_make_null_sink(sizeof(float)); };
        if (graph == "fpll") {
            auto fpll = atsc_make_fpll();
            tb->connect(src, 0, fpll, 0);
            tb->connect(fpll, 0, float_sink(), 0);
        } else if (graph == "timing") {
            auto timing = atsc_make_bit_timing_loop();
            tb->connect(src, 0, timing, 0);
            tb->connect(timing, 0, float_sink(), 0);
            tb->connect(timing, 1, float_sink(), 0);
        } else if (graph == "chain") {
            // Carrier loop, timing loop, field sync checker, equaliser and
            // field sync demultiplexer, as the receiver chains them.
            auto fpll = atsc_make_fpll();
            auto timing = atsc_make_bit_timing_loop();
            auto checker = atsc_make_fs_checker();
            auto eq = atsc_make_equalizer();
            auto demux = atsc_make_field_sync_demux();
            tb->connect(src, 0, fpll, 0);
            tb->connect(fpll, 0, timing, 0);
            for (int k = 0; k < 2; k++) {
                tb->connect(timing, k, checker, k);
                tb->connect(checker, k, eq, k);
                tb->connect(eq, k, demux, k);
            }
            tb->connect(demux, 0, sx_make_null_sink(sizeof(atsc_soft_data_segment)), 0);
        } else if (graph == "fields") {
            // The samples under tags of a locked field structure: the
            // equaliser trains on them at every field sync.
            auto tags = sx_make_vector_source_i(field_tags(), false, 1);
            auto eq = atsc_make_equalizer();
            auto demux = atsc_make_field_sync_demux();
            tb->connect(src, 0, eq, 0);
            tb->connect(tags, 0, eq, 1);
            for (int k = 0; k < 2; k++)
                tb->connect(eq, k, demux, k);
            tb->connect(demux, 0, sx_make_null_sink(sizeof(atsc_soft_data_segment)), 0);
        } else if (graph == "tags") {
            // Random words as symbol tags beside the samples.
            std::mt19937 rng(9);
            std::vector<int> words(NSAMPLES);
            for (int& w : words)
                w = static_cast<int>(rng());
            auto tags = sx_make_vector_source_i(words, false, 1);
            auto checker = atsc_make_fs_checker();
            auto eq = atsc_make_equalizer();
            auto demux = atsc_make_field_sync_demux();
            tb->connect(src, 0, checker, 0);
            tb->connect(tags, 0, checker, 1);
            for (int k = 0; k < 2; k++) {
                tb->connect(checker, k, eq, k);
                tb->connect(eq, k, demux, k);
            }
            tb->connect(demux, 0, sx_make_null_sink(sizeof(atsc_soft_data_segment)), 0);
        }
        tb->run();
        std::printf("\nok\n");
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_GARBAGE_GRAPH"))
        return false;
    ::testing::RegisterTest("GarbageProbe", "RunsAGraph", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new garbage_probe; });
    return true;
}();

const char* const inputs[] = {"level:1e6", "level:1e12", "level:1e20", "bytes",
                              "nan",       "inf",        "-inf"};

class GarbageInput : public ::testing::TestWithParam<const char*> {};

TEST_P(GarbageInput, NeitherCrashesNorHangs)
{
    // The equaliser writes its taps file in the working directory.
    sxtest::scratch_dir dir(std::string("atsc-garbage-") + GetParam());
    for (const char* input : inputs) {
        for (const char* scheduler : {"TPB", "STS"}) {
            SCOPED_TRACE(std::string(input) + " " + scheduler);
            sxtest::child_options options;
            options.timeout_seconds = 120;
            const auto r = sxtest::run_child(
                {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --gtest_filter=GarbageProbe.RunsAGraph",
                 dir.path(), sxtest::self_path()},
                {{"SX_GARBAGE_GRAPH", GetParam()},
                 {"SX_GARBAGE_INPUT", input},
                 {"SX_SCHEDULER", scheduler}},
                {}, options);
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find("\nok\n"), std::string::npos) << r.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, GarbageInput,
                         ::testing::Values("fpll", "timing", "chain", "fields", "tags"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
