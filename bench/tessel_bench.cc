// Throughput of a few vector kernels through the dispatcher.

#include <tessel.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Vector storage starts on 16-byte boundaries (the default new alignment),
// which meets tessel_get_alignment() on this machine.
void BM_32f_x2_multiply_32f_a(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    // Constant inputs keep the arithmetic on ordinary values: each product is 1.25 * 0.5 = 0.625.
    std::vector<float> a(n, 1.25f), b(n, 0.5f), c(n);
    for (auto _ : state) {
        tessel_32f_x2_multiply_32f_a(c.data(), a.data(), b.data(), n);
        // Passing the pointer makes the output count as used, so the kernel's stores cannot be
        // discarded.
        benchmark::DoNotOptimize(c.data());
    }
    // Items are vector elements, not kernel calls: 4096 per iteration.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_32f_x2_multiply_32f_a)->Arg(4096);

void BM_32fc_x2_multiply_32fc_a(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    // Each product is (1 + 0.5i)(0.25 - 2i) = 1.25 - 1.875i, so both components exercise all four
    // partial products.
    std::vector<tessel_32fc_t> a(n, {1.0f, 0.5f}), b(n, {0.25f, -2.0f}), c(n);
    for (auto _ : state) {
        tessel_32fc_x2_multiply_32fc_a(c.data(), a.data(), b.data(), n);
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_32fc_x2_multiply_32fc_a)->Arg(4096);

void BM_32fc_magnitude_squared_32f_a(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    // Each output is 1 + 0.25 = 1.25. The output vector is real, one float per complex input.
    std::vector<tessel_32fc_t> in(n, {1.0f, 0.5f});
    std::vector<float> out(n);
    for (auto _ : state) {
        tessel_32fc_magnitude_squared_32f_a(out.data(), in.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_32fc_magnitude_squared_32f_a)->Arg(4096);

void BM_32f_s32f_convert_16i_a(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::vector<float> in(n, 0.3f);
    std::vector<int16_t> out(n);
    for (auto _ : state) {
        // The scale maps 1.0 to the top of the int16_t range; 0.3 becomes about 9830.1, stored as
        // 9830, so no element reaches the limits.
        tessel_32f_s32f_convert_16i_a(out.data(), in.data(), 32767.0f, n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_32f_s32f_convert_16i_a)->Arg(4096);

void BM_32fc_x2_dot_prod_32fc_a(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::vector<tessel_32fc_t> a(n, {1.0f, 0.5f}), b(n, {0.25f, -2.0f});
    // A single value and not an array, hence passed to DoNotOptimize itself and not through a
    // pointer. For n = 4096 the sum of products is 5120 - 7680i.
    tessel_32fc_t result;
    for (auto _ : state) {
        tessel_32fc_x2_dot_prod_32fc_a(&result, a.data(), b.data(), n);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_32fc_x2_dot_prod_32fc_a)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
