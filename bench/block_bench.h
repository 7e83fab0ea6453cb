#pragma once
// Shared pieces of the block benchmarks: aligned buffers, one block's work
// on calls of NITEMS items, and memcpy of the same bytes as the yardstick.

#include <sx_sync_block.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace sxbench {

constexpr int NITEMS = 8192;

// Zeroed storage on a 64-byte boundary.
class aligned_bytes {
  public:
    explicit aligned_bytes(size_t n) : d_raw(n + 64, 1)
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(d_raw.data());
        d_data = reinterpret_cast<unsigned char*>((a + 63) & ~uintptr_t(63));
    }
    void* data() { return d_data; }

  private:
    std::vector<unsigned char> d_raw;
    unsigned char* d_data;
};

// One block's work on NITEMS items per call: nin inputs of in_size bytes per
// item, nout outputs of out_size bytes per item. A byte offset moves every
// buffer off the alignment (the block is then told so).
inline void run_block(benchmark::State& state, std::shared_ptr<sx_block> block, int nin,
                      size_t in_size, int nout, size_t out_size, size_t offset = 0)
{
    std::vector<aligned_bytes> ins, outs;
    std::vector<const void*> in_ptrs;
    std::vector<void*> out_ptrs;
    for (int k = 0; k < nin; k++) {
        ins.emplace_back(NITEMS * in_size + offset);
        in_ptrs.push_back(static_cast<char*>(ins.back().data()) + offset);
    }
    for (int k = 0; k < nout; k++) {
        outs.emplace_back(NITEMS * out_size + offset);
        out_ptrs.push_back(static_cast<char*>(outs.back().data()) + offset);
    }
    block->set_is_unaligned(offset != 0);
    auto sync = std::dynamic_pointer_cast<sx_sync_block>(block);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sync->work(NITEMS, in_ptrs, out_ptrs));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NITEMS);
}

inline void BM_memcpy(benchmark::State& state)
{
    const size_t bytes = NITEMS * static_cast<size_t>(state.range(0));
    aligned_bytes a(bytes), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NITEMS);
    state.SetBytesProcessed(state.iterations() * bytes);
}
// Item sizes of 1, 2, 4 and 8 bytes.
BENCHMARK(BM_memcpy)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

#define SX_BENCH_BLOCK(name, make, nin, in_size, nout, out_size)                                   \
    void BM_##name(benchmark::State& state)                                                        \
    {                                                                                              \
        sxbench::run_block(state, make, nin, in_size, nout, out_size);                             \
    }                                                                                              \
    BENCHMARK(BM_##name);

} // namespace sxbench
