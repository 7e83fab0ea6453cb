// Throughput of the polymorphic value core: handles, symbols, the byte
// format and the pool.
#include <benchmark/benchmark.h>
#include <pmt.h>
#include <pmt_pool.h>
#include <string>

using namespace pmt;

static void BM_HandleCopy(benchmark::State& state)
{
    // v outlives the loop, so no pass creates or destroys the value's last handle.
    pmt_handle v = pmt_from_long(1);
    for (auto _ : state) {
        // The copy goes out of scope at the end of each pass, so the figure covers copying and
        // destroying a handle.
        pmt_handle copy = v;
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleCopy);

static void BM_InternExisting(benchmark::State& state)
{
    const std::string name = "rx_time";
    // Enters the symbol before timing starts, so that each timed call finds it already there.
    pmt_intern(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(pmt_intern(name));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternExisting);

// A list of n reals, the byte format's commonest payload.
static pmt_handle sample_list(int n)
{
    // Each element is put in front, so the list runs backwards: n = 3 gives 1.0, 0.5, 0.0. With n
    // = 0 the result is PMT_NIL.
    pmt_handle l = PMT_NIL;
    for (int i = 0; i < n; i++)
        l = pmt_cons(pmt_from_double(i * 0.5), l);
    return l;
}

static void BM_SerializeList(benchmark::State& state)
{
    pmt_handle l = sample_list(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(pmt_serialize_str(l));
    // Items are list elements, not calls: 1000 per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SerializeList)->Arg(1000);

static void BM_DeserializeList(benchmark::State& state)
{
    // The list is built and serialized once, outside the timing.
    std::string s = pmt_serialize_str(sample_list(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(pmt_deserialize_str(s));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeserializeList)->Arg(1000);

static void BM_PoolMallocFree(benchmark::State& state)
{
    pmt_pool pool(48, 16, 4096, 0);
    for (auto _ : state) {
        // At most one block is out at a time, so this measures reuse rather than growth.
        void* p = pool.malloc();
        benchmark::DoNotOptimize(p);
        pool.free(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolMallocFree);

BENCHMARK_MAIN();
