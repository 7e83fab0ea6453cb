#pragma once
// Times a synchronous block's work over pre-filled buffers.

#include <sx_sync_block.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace sxbench {

// Calls work(nitems) on in (which holds the block's history before the
// nitems items) until the benchmark has its time; items are outputs.
template <typename IN, typename OUT>
void run_work(benchmark::State& state, sx_sync_block& block, const std::vector<IN>& in, int nitems)
{
    std::vector<OUT> out(static_cast<size_t>(nitems));
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    for (auto _ : state) {
        block.work(nitems, ins, outs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}

} // namespace sxbench
