// How fast the UHD blocks move samples when the device costs nothing: the
// receive block -> head -> null sink over a streamer that returns at once,
// against null source -> head -> null sink of the same complex items; the
// transmit block fed by null source -> head against a null sink in its place.
// Both run in the same process under the default scheduler.

#include <fake_uhd_device.h>
#include <uhd_usrp_sink.h>
#include <uhd_usrp_source.h>

#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>
#include <sx_types.h>

#include <benchmark/benchmark.h>

namespace {

constexpr unsigned long long ITEMS = 1ull << 23;

uhd::stream_args_t fc32_args()
{
    uhd::stream_args_t args("fc32", "sc16");
    args.channels = {0};
    return args;
}

void run_through_head(const sx_block_sptr& src, const sx_block_sptr& sink)
{
    sx_top_block_sptr tb = sx_make_top_block("bench");
    auto head = sx_make_head(sizeof(sx_complex), ITEMS);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->run();
}

void BM_null_source_to_null_sink(benchmark::State& state)
{
    for (auto _ : state)
        run_through_head(sx_make_null_source(sizeof(sx_complex)),
                         sx_make_null_sink(sizeof(sx_complex)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ITEMS));
}

void BM_uhd_source_to_null_sink(benchmark::State& state)
{
    sxtest::scoped_fake_uhd fake;
    fake.device->free_run = true;
    for (auto _ : state)
        run_through_head(uhd_make_usrp_source(uhd::device_addr_t(""), fc32_args()),
                         sx_make_null_sink(sizeof(sx_complex)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ITEMS));
}

void BM_null_source_to_uhd_sink(benchmark::State& state)
{
    sxtest::scoped_fake_uhd fake;
    fake.device->free_run = true;
    for (auto _ : state)
        run_through_head(sx_make_null_source(sizeof(sx_complex)),
                         uhd_make_usrp_sink(uhd::device_addr_t(""), fc32_args()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ITEMS));
}

} // namespace

BENCHMARK(BM_null_source_to_null_sink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_uhd_source_to_null_sink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_null_source_to_uhd_sink)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
