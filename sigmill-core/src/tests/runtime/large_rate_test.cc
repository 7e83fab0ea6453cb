// Blocks whose one output needs very many inputs (decimation 2^18 and
// more), or whose one call writes very many outputs: calls are sized so
// that no input requirement overflows, and a block that no buffer could
// serve is refused when the graph starts. Each case runs in a fresh process
// with a time limit (the test program runs itself with the probe below), so
// that a crash or a hang fails the case.

#include "child_process.h"

#include <sx_fir_filter.h>
#include <sx_integrate.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_repeat.h>
#include <sx_top_block.h>
#include <sx_types.h>
#include <sx_unpack_k_bits_bb.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int NOUT = 5;

// Feeds NOUT * decim + extra items of `value` through `block` and checks
// every output against `expected(k)`. Prints "ok" or what differed.
template <typename T, typename Block, typename Expected>
void run_decimation(const Block& block, int decim, int extra, T value, Expected expected,
                    int max_noutput_items)
{
    sx_top_block_sptr tb = sx_make_top_block("decimation");
    auto src =
        sx_make_vector_source<T>(std::vector<T>(size_t(NOUT) * decim + extra, value), false, 1);
    auto sink = sx_make_vector_sink<T>(1);
    tb->connect(src, 0, block, 0);
    tb->connect(block, 0, sink, 0);
    tb->run(max_noutput_items);
    std::vector<T> out = sink->data();
    if (out.size() != size_t(NOUT)) {
        std::printf("got %zu items\n", out.size());
        return;
    }
    for (int k = 0; k < NOUT; k++) {
        if (!(out[k] == expected(k))) {
            std::printf("item %d differs\n", k);
            return;
        }
    }
    std::printf("ok\n");
}

// Starts null source -> block -> null sink; prints what start raised.
void run_refused(const sx_block_sptr& block, size_t in_size, size_t out_size)
{
    sx_top_block_sptr tb = sx_make_top_block("refused");
    tb->connect(sx_make_null_source(in_size), 0, block, 0);
    tb->connect(block, 0, sx_make_null_sink(out_size), 0);
    try {
        tb->start();
        tb->stop();
        tb->wait();
        std::printf("started\n");
    } catch (const std::runtime_error& e) {
        std::printf("runtime_error: %s\n", e.what());
    } catch (const std::exception& e) {
        std::printf("other: %s\n", e.what());
    }
}

const int D18 = (1 << 18) + 1;

// The graph named by SX_RATE_PROBE, run with SX_RATE_MAX as
// max_noutput_items. Registered only in the child processes.
class rate_probe : public ::testing::Test {
    void TestBody() override
    {
        const std::string c = std::getenv("SX_RATE_PROBE");
        const int max = std::atoi(std::getenv("SX_RATE_MAX"));
        // Sums of D18 ones; the 16-bit sums wrap to 1.
        if (c == "integrate_ff")
            run_decimation<float>(
                sx_make_integrate_ff(D18), D18, 0, 1.0f, [](int) { return float(D18); }, max);
        else if (c == "integrate_ff_1e6")
            run_decimation<float>(
                sx_make_integrate_ff(1000000), 1000000, 0, 1.0f, [](int) { return 1e6f; }, max);
        else if (c == "integrate_cc")
            run_decimation<sx_complex>(
                sx_make_integrate_cc(D18), D18, 0, sx_complex(1, -2),
                [](int) { return sx_complex(D18, -2.0f * D18); }, max);
        else if (c == "integrate_ii")
            run_decimation<int>(
                sx_make_integrate_ii(D18), D18, 0, 1, [](int) { return D18; }, max);
        else if (c == "integrate_ss")
            run_decimation<short>(
                sx_make_integrate_ss(D18), D18, 0, short(1),
                [](int) { return short(D18 & 0xffff); }, max);
        else if (c == "fir_filter_fff")
            // Three taps of 1 over a constant 1: the first output sees the
            // two zeros of the history, the others three ones.
            run_decimation<float>(
                sx_make_fir_filter_fff(1 << 18, {1.0f, 1.0f, 1.0f}), 1 << 18, 2, 1.0f,
                [](int k) { return k == 0 ? 1.0f : 3.0f; }, max);
        else if (c == "refuse_integrate")
            run_refused(sx_make_integrate_ff(1 << 30), sizeof(float), sizeof(float));
        else if (c == "refuse_repeat")
            run_refused(sx_make_repeat(4, 1 << 30), 4, 4);
        else if (c == "refuse_unpack")
            run_refused(sx_make_unpack_k_bits_bb(1u << 30), 1, 1);
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_RATE_PROBE"))
        return false;
    ::testing::RegisterTest("RateProbe", "RunsAGraph", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new rate_probe; });
    return true;
}();

sxtest::child_result run_probe(const std::string& probe, const char* scheduler, int max)
{
    sxtest::child_options options;
    options.timeout_seconds = 120;
    return sxtest::run_child({sxtest::self_path(), "--gtest_filter=RateProbe.RunsAGraph"},
                             {{"SX_RATE_PROBE", probe},
                              {"SX_SCHEDULER", scheduler},
                              {"SX_RATE_MAX", std::to_string(max)}},
                             {}, options);
}

const char* const schedulers[] = {"TPB", "STS"};

class LargeDecimation : public ::testing::TestWithParam<const char*> {};

TEST_P(LargeDecimation, EveryOutputArrivesWhateverTheCallSize)
{
    for (const char* scheduler : schedulers) {
        for (int max : {1, 7, 100000}) {
            SCOPED_TRACE(std::string(scheduler) + " max " + std::to_string(max));
            sxtest::child_result r = run_probe(GetParam(), scheduler, max);
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find("\nok\n"), std::string::npos) << r.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, LargeDecimation,
                         ::testing::Values("integrate_ff", "integrate_ff_1e6", "integrate_cc",
                                           "integrate_ii", "integrate_ss", "fir_filter_fff"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(BlockNoBufferCanServe, IsRefusedAtStartNamingIt)
{
    struct {
        const char* probe;
        const char* block; // the name the refusal gives
        const char* need;
    } cases[] = {
        {"refuse_integrate", "integrate_ff(", "a buffer of 1073741825 items of 4 bytes"},
        {"refuse_repeat", "extend(", "a buffer of 2147483648 items of 4 bytes"},
        {"refuse_unpack", "unpack_k_bits_bb(", "a buffer of 2147483648 items of 1 bytes"},
    };
    for (const auto& c : cases) {
        for (const char* scheduler : schedulers) {
            SCOPED_TRACE(std::string(c.probe) + " " + scheduler);
            sxtest::child_result r = run_probe(c.probe, scheduler, 100000);
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            const std::string line = "runtime_error: allocate_buffer: " + std::string(c.block);
            const size_t at = r.out.find(line);
            ASSERT_NE(at, std::string::npos) << r.out;
            const std::string rest = r.out.substr(at, r.out.find('\n', at) - at);
            EXPECT_NE(rest.find(std::string(") needs ") + c.need + ", more than a buffer can hold"),
                      std::string::npos)
                << rest;
        }
    }
}

} // namespace
