// Throughput of the schedulers on float streams: null source -> head(N) ->
// null sink, and the same with ten copy blocks before the head; under the
// thread-per-block scheduler with the default call cap and with a cap of one
// item per call (so items/s is iterations/s), and under the single-threaded
// scheduler.

#include <sx_copy.h>
#include <sx_flat_flowgraph.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_scheduler_sts.h>
#include <sx_scheduler_tpb.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// null source -> ncopies x copy -> head(n) -> null sink, set up for a run.
sx_flat_flowgraph_sptr make_graph(int ncopies, uint64_t n)
{
    std::vector<sx_basic_block_sptr> chain;
    chain.push_back(sx_make_null_source(sizeof(float)));
    for (int i = 0; i < ncopies; i++)
        chain.push_back(sx_make_copy(sizeof(float)));
    chain.push_back(sx_make_head(sizeof(float), n));
    chain.push_back(sx_make_null_sink(sizeof(float)));
    sx_flat_flowgraph_sptr ffg = sx_make_flat_flowgraph();
    for (size_t i = 0; i + 1 < chain.size(); i++)
        ffg->connect(sx_endpoint(chain[i], 0), sx_endpoint(chain[i + 1], 0));
    ffg->validate();
    ffg->setup_connections();
    return ffg;
}

template <sx_scheduler_sptr (*maker)(sx_flat_flowgraph_sptr, int)>
void run_graph(benchmark::State& state, int ncopies, int max_noutput_items)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        sx_flat_flowgraph_sptr ffg = make_graph(ncopies, n);
        state.ResumeTiming();
        sx_scheduler_sptr sched = maker(ffg, max_noutput_items);
        sched->wait();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_tpb_head(benchmark::State& state)
{
    run_graph<&sx_scheduler_tpb::make>(state, 0, 100000);
}
void BM_tpb_ten_copies_head(benchmark::State& state)
{
    run_graph<&sx_scheduler_tpb::make>(state, 10, 100000);
}
void BM_tpb_head_one_item_per_call(benchmark::State& state)
{
    run_graph<&sx_scheduler_tpb::make>(state, 0, 1);
}
void BM_tpb_ten_copies_head_one_item_per_call(benchmark::State& state)
{
    run_graph<&sx_scheduler_tpb::make>(state, 10, 1);
}
void BM_sts_head(benchmark::State& state)
{
    run_graph<&sx_scheduler_sts::make>(state, 0, 100000);
}
void BM_sts_ten_copies_head(benchmark::State& state)
{
    run_graph<&sx_scheduler_sts::make>(state, 10, 100000);
}

} // namespace

BENCHMARK(BM_tpb_head)->Arg(1 << 28)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tpb_ten_copies_head)->Arg(1 << 27)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tpb_head_one_item_per_call)
    ->Arg(1 << 17)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tpb_ten_copies_head_one_item_per_call)
    ->Arg(1 << 15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sts_head)->Arg(1 << 28)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sts_ten_copies_head)->Arg(1 << 27)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
