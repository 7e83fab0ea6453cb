// Fast-convolution filters against liquid-dsp's fftfilt on the same taps
// and data: fft_filter_ccc/_fff block work at 64 to 4096 taps beside
// fftfilt_cccf/_rrrf (FFT size 2n, n the smallest power of two not below
// the tap count, which is what the block uses too). Items are output
// samples. The fft_filter runs also report "xform_share", the share of
// their time spent in the two transforms, and the sx_fir_ccc kernel runs
// (the inner loop of fir_filter_ccc) show the tap count at which the FFT
// filter overtakes direct convolution.

#include <complex>

#include <liquid/liquid.h>

#include <sx_fft.h>
#include <sx_fft_filter.h>
#include <sx_fir_util.h>

#include "bench_noise.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <type_traits>
#include <vector>

namespace {

const size_t k_samples = 1 << 16;

// Seconds per forward-and-inverse transform pair of F points.
template <class T> double transform_pair_seconds(int fftsize)
{
    typedef sxi_fft_filter_traits<T> traits;
    std::unique_ptr<typename traits::forward_type> f(traits::make_forward(fftsize, 1));
    std::unique_ptr<typename traits::inverse_type> i(traits::make_inverse(fftsize, 1));
    const int reps = 2000;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; r++) {
        f->execute();
        i->execute();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

template <class T> void BM_fft_filter(benchmark::State& state)
{
    const int ntaps = static_cast<int>(state.range(0));
    std::vector<T> taps = bench_noise<T>(ntaps, 1), x = bench_noise<T>(k_samples, 2), y(k_samples);
    std::shared_ptr<sx_fft_filter<T>> f;
    if constexpr (std::is_same<T, float>::value)
        f = sx_make_fft_filter_fff(1, taps, 1);
    else
        f = sx_make_fft_filter_ccc(1, taps, 1);
    const int L = f->output_multiple();
    const int n = static_cast<int>(k_samples / L) * L;
    std::vector<const void*> in(1, x.data());
    std::vector<void*> out(1, y.data());
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        f->work(n, in, out);
        benchmark::ClobberMemory();
    }
    const double per_iter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(state.iterations());
    const int fftsize = L + ntaps - 1;
    state.counters["xform_share"] = transform_pair_seconds<T>(fftsize) * (n / L) / per_iter;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_liquid_fftfilt_cccf(benchmark::State& state)
{
    const int ntaps = static_cast<int>(state.range(0));
    std::vector<sx_complex> taps = bench_noise<sx_complex>(ntaps, 1),
                            x = bench_noise<sx_complex>(k_samples, 2), y(k_samples);
    unsigned blk = 1;
    while (blk < static_cast<unsigned>(ntaps))
        blk *= 2;
    fftfilt_cccf q = fftfilt_cccf_create(taps.data(), ntaps, blk);
    const size_t nblocks = k_samples / blk;
    for (auto _ : state) {
        for (size_t b = 0; b < nblocks; b++)
            fftfilt_cccf_execute(q, x.data() + b * blk, y.data() + b * blk);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nblocks * blk);
    fftfilt_cccf_destroy(q);
}

void BM_liquid_fftfilt_rrrf(benchmark::State& state)
{
    const int ntaps = static_cast<int>(state.range(0));
    std::vector<float> taps = bench_noise<float>(ntaps, 1), x = bench_noise<float>(k_samples, 2),
                       y(k_samples);
    unsigned blk = 1;
    while (blk < static_cast<unsigned>(ntaps))
        blk *= 2;
    fftfilt_rrrf q = fftfilt_rrrf_create(taps.data(), ntaps, blk);
    const size_t nblocks = k_samples / blk;
    for (auto _ : state) {
        for (size_t b = 0; b < nblocks; b++)
            fftfilt_rrrf_execute(q, x.data() + b * blk, y.data() + b * blk);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * nblocks * blk);
    fftfilt_rrrf_destroy(q);
}

void BM_fir_ccc_kernel(benchmark::State& state)
{
    const int ntaps = static_cast<int>(state.range(0));
    std::vector<sx_complex> taps = bench_noise<sx_complex>(ntaps, 1);
    std::vector<sx_complex> x = bench_noise<sx_complex>(k_samples + ntaps, 2), y(k_samples);
    std::unique_ptr<sx_fir_ccc> k(sx_fir_util::create_sx_fir_ccc(taps));
    for (auto _ : state) {
        k->filterN(y.data(), x.data(), k_samples);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_samples);
}

} // namespace

BENCHMARK_TEMPLATE(BM_fft_filter, sx_complex)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096);
BENCHMARK(BM_liquid_fftfilt_cccf)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK_TEMPLATE(BM_fft_filter, float)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_liquid_fftfilt_rrrf)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_fir_ccc_kernel)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(256);

BENCHMARK_MAIN();
