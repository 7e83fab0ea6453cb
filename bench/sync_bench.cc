// Carrier loops and gain controls, each block's work over pre-filled
// 64k-sample buffers, beside liquid-dsp's nearest counterparts in the same
// run: a carrier loop on nco_crcf, agc_crcf and agc_rrrf.

#include <sx_agc.h>
#include <sx_feedforward_agc_cc.h>
#include <sx_pll_carriertracking_cc.h>

#include "block_work_bench.h"

#include <complex>
// liquid's C header takes std::complex for its complex types under C++.
#include <liquid/liquid.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

const int nitems = 65536;

// A unit-amplitude tone advancing 0.01 radians per sample, with Gaussian noise of deviation 0.1 on
// each component. The fixed seed gives every caller the same samples.
std::vector<sx_complex> tone(size_t n)
{
    std::mt19937 gen(1);
    std::normal_distribution<float> g(0.0f, 0.1f);
    std::vector<sx_complex> v(n);
    // The phase is reduced in double before it is narrowed to float, which would lose precision as
    // it grows: sample 65535 is at 655.35 radians, reduced to about 1.90.
    for (size_t i = 0; i < n; i++)
        v[i] = std::polar(1.0f, float(std::fmod(0.01 * i, 6.283185307179586))) +
               sx_complex(g(gen), g(gen));
    return v;
}

// The tone, or its real part, with extra items of history before it.
template <typename T> std::vector<T> input(size_t extra);
// The template itself has no body, so only the two types specialised here can be used.
template <> std::vector<sx_complex> input(size_t extra)
{
    return tone(nitems + extra);
}
template <> std::vector<float> input(size_t extra)
{
    std::vector<float> v;
    for (const sx_complex& c : tone(nitems + extra))
        v.push_back(c.real());
    return v;
}

// Input and output share the type T. extra must cover the history the block reads besides its
// nitems new items.
template <typename T> void run_work(benchmark::State& state, sx_sync_block& block, size_t extra)
{
    sxbench::run_work<T, T>(state, block, input<T>(extra), nitems);
}

void BM_sx_pll_carriertracking_cc(benchmark::State& state)
{
    // The first argument is the same number as the bandwidth set on liquid's loop below.
    auto b = sx_make_pll_carriertracking_cc(0.05f, 0.5f, -0.5f);
    run_work<sx_complex>(state, *b, 0);
}
BENCHMARK(BM_sx_pll_carriertracking_cc);

void BM_liquid_nco_carrier_loop(benchmark::State& state)
{
    // The buffer is replayed each pass while q keeps its state. The tone would go on at about 1.91
    // radians but restarts at 0, so the loop has to pull in again every time.
    std::vector<sx_complex> in = tone(nitems), out(nitems);
    nco_crcf q = nco_crcf_create(LIQUID_NCO);
    nco_crcf_pll_set_bandwidth(q, 0.05f);
    for (auto _ : state) {
        for (int i = 0; i < nitems; i++) {
            // The order matters: the sample is mixed with the current phase, the angle of the
            // result is the phase error that corrects the loop, and only then does the oscillator
            // advance by one sample.
            nco_crcf_mix_down(q, in[size_t(i)], &out[size_t(i)]);
            nco_crcf_pll_step(q, std::arg(out[size_t(i)]));
            nco_crcf_step(q);
        }
        benchmark::DoNotOptimize(out.data());
    }
    nco_crcf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}
BENCHMARK(BM_liquid_nco_carrier_loop);

void BM_sx_agc_cc(benchmark::State& state)
{
    auto b = sx_make_agc_cc(1e-3f, 1, 1, 0);
    run_work<sx_complex>(state, *b, 0);
}
BENCHMARK(BM_sx_agc_cc);

void BM_liquid_agc_crcf(benchmark::State& state)
{
    std::vector<sx_complex> in = tone(nitems), out(nitems);
    // Created outside the loop, so the gain reached in one pass is the starting point of the next.
    agc_crcf q = agc_crcf_create();
    agc_crcf_set_bandwidth(q, 1e-3f);
    for (auto _ : state) {
        agc_crcf_execute_block(q, in.data(), nitems, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    agc_crcf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}
BENCHMARK(BM_liquid_agc_crcf);

void BM_sx_agc_ff(benchmark::State& state)
{
    auto b = sx_make_agc_ff(1e-3f, 1, 1, 0);
    run_work<float>(state, *b, 0);
}
BENCHMARK(BM_sx_agc_ff);

void BM_liquid_agc_rrrf(benchmark::State& state)
{
    std::vector<sx_complex> c = tone(nitems);
    // Takes the real parts of the same tone that input<float> supplies, so both real gain controls
    // see equal data.
    std::vector<float> in(nitems), out(nitems);
    for (int i = 0; i < nitems; i++)
        in[size_t(i)] = c[size_t(i)].real();
    agc_rrrf q = agc_rrrf_create();
    agc_rrrf_set_bandwidth(q, 1e-3f);
    for (auto _ : state) {
        agc_rrrf_execute_block(q, in.data(), nitems, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    agc_rrrf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}
BENCHMARK(BM_liquid_agc_rrrf);

void BM_sx_feedforward_agc_cc(benchmark::State& state)
{
    // n must be at least 1, since n - 1 is converted to an unsigned size below.
    const int n = int(state.range(0));
    auto b = sx_make_feedforward_agc_cc(n, 1);
    // A window of n items for each of the 65536 outputs needs n - 1 more inputs: 65551 items for n
    // = 16.
    run_work<sx_complex>(state, *b, size_t(n - 1));
}
// The two window lengths show how the cost depends on n.
BENCHMARK(BM_sx_feedforward_agc_cc)->Arg(16)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
