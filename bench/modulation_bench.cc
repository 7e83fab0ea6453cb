// Modulators, demodulators and oscillators, each over pre-filled 64k-sample
// buffers, beside liquid-dsp's freqmod and freqdem in the same run, and the
// fixed-point VCO beside the double-precision one.

#include <sx_fixed_vco.h>
#include <sx_frequency_modulator_fc.h>
#include <sx_quadrature_demod_cf.h>
#include <sx_vco.h>

#include "block_work_bench.h"

#include <complex>
// liquid's C header takes std::complex for its complex types under C++.
#include <liquid/liquid.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Each benchmark makes its input and its modulator, demodulator or oscillator once, outside the
// timed loop, then times passes of nitems samples. control() supplies the modulators and
// oscillators with a noisy sine, and baseband() turns that signal into a frequency-modulated one
// of unit magnitude for the demodulators. The generator's fixed seed gives the blocks and their
// liquid counterparts the same input.
const int nitems = 65536;

std::vector<float> control()
{
    std::mt19937 gen(1);
    std::normal_distribution<float> g(0.0f, 0.1f);
    // One sample more than nitems leaves room for a block that looks one sample back; the liquid
    // loops and the oscillators pass nitems as their count.
    std::vector<float> v(nitems + 1);
    // The sine repeats about every 6283 samples, so a buffer holds a little over ten periods.
    for (size_t i = 0; i < v.size(); i++)
        v[i] = float(std::sin(0.001 * double(i))) + g(gen);
    return v;
}

std::vector<sx_complex> baseband()
{
    std::vector<float> f = control();
    std::vector<sx_complex> v(f.size());
    double ph = 0;
    for (size_t i = 0; i < v.size(); i++) {
        // An input of 1 turns the phase by 0.5 radian per sample. Wrapping keeps the phase small,
        // so the cast to float loses little: 6.2 + 0.5 becomes about 0.417.
        ph = std::fmod(ph + 0.5 * f[i], 6.283185307179586);
        v[i] = std::polar(1.0f, float(ph));
    }
    return v;
}

void BM_sx_quadrature_demod_cf(benchmark::State& state)
{
    auto b = sx_make_quadrature_demod_cf(1.0f);
    sxbench::run_work<sx_complex, float>(state, *b, baseband(), nitems);
}
BENCHMARK(BM_sx_quadrature_demod_cf);

void BM_liquid_freqdem(benchmark::State& state)
{
    std::vector<sx_complex> in = baseband();
    std::vector<float> out(nitems);
    freqdem q = freqdem_create(0.5f);
    for (auto _ : state) {
        freqdem_demodulate_block(q, in.data(), nitems, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    freqdem_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}
BENCHMARK(BM_liquid_freqdem);

void BM_sx_frequency_modulator_fc(benchmark::State& state)
{
    auto b = sx_make_frequency_modulator_fc(0.5);
    sxbench::run_work<float, sx_complex>(state, *b, control(), nitems);
}
BENCHMARK(BM_sx_frequency_modulator_fc);

void BM_liquid_freqmod(benchmark::State& state)
{
    std::vector<float> in = control();
    std::vector<sx_complex> out(nitems);
    freqmod q = freqmod_create(0.5f);
    for (auto _ : state) {
        freqmod_modulate_block(q, in.data(), nitems, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    freqmod_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}
BENCHMARK(BM_liquid_freqmod);

void BM_sx_fixed_vco_modulate(benchmark::State& state)
{
    std::vector<float> in = control(), out(nitems);
    sx_fixed_vco vco;
    for (auto _ : state) {
        vco.modulate(out.data(), in.data(), nitems, 5.0f, 2.4444444f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}
BENCHMARK(BM_sx_fixed_vco_modulate);

void BM_sx_vco_modulate(benchmark::State& state)
{
    std::vector<float> in = control(), out(nitems);
    sx_vco<float, float> vco;
    for (auto _ : state) {
        // Same input and, to within rounding, the same constants as the fixed-point run, so that
        // the two rates can be compared directly.
        vco.modulate(out.data(), in.data(), nitems, 4.9999999, 2.444444444);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nitems);
}
BENCHMARK(BM_sx_vco_modulate);

} // namespace

BENCHMARK_MAIN();
