// FIR filter blocks against liquid-dsp, in the same run with the same taps
// and data: each block's work on pre-filled buffers, its bare kernel, and
// the liquid object that does the same job. Items processed are output
// items, so items/s compare directly within a row of taps and factors.

#include <sx_fir_filter.h>
#include <sx_fir_util.h>
#include <sx_freq_xlating_fir_filter.h>
#include <sx_interp_fir_filter.h>
#include <sx_rational_resampler_base.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <complex>
// liquid.h uses std::complex<float> for its complex type when <complex> came first.
#include <liquid/liquid.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Outputs asked for per call in the FIR runs. It divides by 4, so the interpolators take exactly
// 1024 inputs, but not by 3, so the 3/2 resamplers round down to 1365 blocks, or 4095 outputs.
const int noutputs = 4096;

// Uniform floats between -1 and 1 from a generator seeded on every call, so the same n and seed
// give the same values. The benchmarks rely on this to give a block, its kernel and the liquid
// object equal data: seed 1 for taps, seed 2 for input.
std::vector<float> real_data(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(gen);
    return v;
}

// The imaginary parts use a seed 1000 higher; with the same seed they would equal the real parts.
std::vector<sx_complex> complex_data(size_t n, unsigned seed)
{
    const std::vector<float> re = real_data(n, seed), im = real_data(n, seed + 1000);
    std::vector<sx_complex> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = sx_complex(re[i], im[i]);
    return v;
}

// Lets templated benchmarks pick the generator by item type. The primary template has no body, so
// a type without a specialization fails at link time.
template <class T> std::vector<T> data(size_t n, unsigned seed);
template <> std::vector<float> data<float>(size_t n, unsigned seed)
{
    return real_data(n, seed);
}
template <> std::vector<sx_complex> data<sx_complex>(size_t n, unsigned seed)
{
    return complex_data(n, seed);
}

// work of a sync block over pre-filled input, noutputs per call.
template <class X, class Y>
void run_work(benchmark::State& state, sx_sync_block& block, const std::vector<X>& in, int n)
{
    // The caller sizes the input: work reads the filter's history as well as the new items, and
    // nothing here checks the length. Y must be the block's output item type.
    std::vector<Y> out(static_cast<size_t>(n));
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    for (auto _ : state) {
        // The rate below assumes n items per call, so a smaller return marks the run as an error
        // instead of letting it report an inflated figure.
        if (block.work(n, ins, outs) != n)
            state.SkipWithError("short work");
        // Letting the pointer escape and then clobbering memory makes the compiler treat the
        // outputs as read, so the filter's stores can't be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// --- decimating FIR filters --------------------------------------------------

template <class X> void BM_fir_filter_block(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), d = int(state.range(1));
    const auto taps = real_data(size_t(ntaps), 1);
    // Each output needs a window of ntaps inputs, and windows start d apart. With 32 taps and d =
    // 1 that is 4096 + 31 = 4127 items, used to the last one; with d = 4 the last window starts at
    // 16380 and ends within the 16415 items.
    const auto in = data<X>(size_t(noutputs * d + ntaps - 1), 2);
    auto f = sx_make_fir_filter<X, X, float>(d, taps);
    run_work<X, X>(state, *f, in, noutputs);
}

template <class X> void BM_fir_kernel(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), d = int(state.range(1));
    const auto taps = real_data(size_t(ntaps), 1);
    const auto in = data<X>(size_t(noutputs * d + ntaps - 1), 2);
    std::vector<X> out(noutputs);
    // Owned here and deleted after the loop. The factory is chosen with if constexpr because each
    // returns a kernel for one item type, and the other branch would not compile for X.
    sx_fir<X, X, float>* k;
    if constexpr (std::is_same<X, float>::value)
        k = sx_fir_util::create_sx_fir_fff(taps);
    else
        k = sx_fir_util::create_sx_fir_ccf(taps);
    for (auto _ : state) {
        // The test runs once per call of 4096 outputs, so it adds next to nothing to the kernel's
        // time.
        if (d == 1)
            k->filterN(out.data(), in.data(), noutputs);
        else
            k->filterNdec(out.data(), in.data(), noutputs, unsigned(d));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * noutputs);
    delete k;
}

void BM_liquid_fir_rrrf(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), d = int(state.range(1));
    auto taps = real_data(size_t(ntaps), 1);
    // No extra ntaps - 1 items here: the liquid objects keep their history inside, carrying it
    // from one call to the next.
    auto in = real_data(size_t(noutputs * d), 2);
    std::vector<float> out(noutputs);
    if (d == 1) {
        firfilt_rrrf q = firfilt_rrrf_create(taps.data(), unsigned(ntaps));
        for (auto _ : state) {
            firfilt_rrrf_execute_block(q, in.data(), noutputs, out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        firfilt_rrrf_destroy(q);
    } else {
        firdecim_rrrf q = firdecim_rrrf_create(unsigned(d), taps.data(), unsigned(ntaps));
        for (auto _ : state) {
            // The count is in output samples, so this call reads noutputs * d inputs.
            firdecim_rrrf_execute_block(q, in.data(), noutputs, out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        firdecim_rrrf_destroy(q);
    }
    state.SetItemsProcessed(state.iterations() * noutputs);
}

// Complex samples with real taps, the same arithmetic as the sx_complex runs of
// BM_fir_filter_block and BM_fir_kernel.
void BM_liquid_fir_crcf(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), d = int(state.range(1));
    auto taps = real_data(size_t(ntaps), 1);
    auto in = complex_data(size_t(noutputs * d), 2);
    std::vector<sx_complex> out(noutputs);
    if (d == 1) {
        firfilt_crcf q = firfilt_crcf_create(taps.data(), unsigned(ntaps));
        for (auto _ : state) {
            firfilt_crcf_execute_block(q, in.data(), noutputs, out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        firfilt_crcf_destroy(q);
    } else {
        firdecim_crcf q = firdecim_crcf_create(unsigned(d), taps.data(), unsigned(ntaps));
        for (auto _ : state) {
            firdecim_crcf_execute_block(q, in.data(), noutputs, out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        firdecim_crcf_destroy(q);
    }
    state.SetItemsProcessed(state.iterations() * noutputs);
}

// Argument order is taps, then decimation, as the benchmarks read range(0) and range(1). Sharing
// this list keeps the compared rows aligned.
void fir_args(benchmark::internal::Benchmark* b)
{
    for (int d : {1, 4})
        for (int n : {32, 128, 512})
            b->Args({n, d});
}

BENCHMARK_TEMPLATE(BM_fir_filter_block, float)->Apply(fir_args);
BENCHMARK_TEMPLATE(BM_fir_kernel, float)->Apply(fir_args);
BENCHMARK(BM_liquid_fir_rrrf)->Apply(fir_args);
BENCHMARK_TEMPLATE(BM_fir_filter_block, sx_complex)->Apply(fir_args);
BENCHMARK_TEMPLATE(BM_fir_kernel, sx_complex)->Apply(fir_args);
BENCHMARK(BM_liquid_fir_crcf)->Apply(fir_args);

// --- interpolating FIR filter, I = 4 ----------------------------------------

void BM_interp_fir_filter_fff(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), interp = 4;
    const auto taps = real_data(size_t(ntaps), 1);
    const int nin = noutputs / interp;
    // Each of the 4 polyphase branches has ntaps / 4 taps, so 32 taps need 1024 + 8 - 1 = 1031
    // inputs. Tap counts must stay multiples of 4, or the division would cut the history short.
    const auto in = real_data(size_t(nin + ntaps / interp - 1), 2);
    auto f = sx_make_interp_fir_filter_fff(unsigned(interp), taps);
    run_work<float, float>(state, *f, in, noutputs);
}

void BM_liquid_firinterp_rrrf(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), interp = 4;
    auto taps = real_data(size_t(ntaps), 1);
    const int nin = noutputs / interp;
    auto in = real_data(size_t(nin), 2);
    std::vector<float> out(noutputs);
    firinterp_rrrf q = firinterp_rrrf_create(unsigned(interp), taps.data(), unsigned(ntaps));
    for (auto _ : state) {
        // Unlike the decimator's, this count is in input samples: 1024 in, 4096 out.
        firinterp_rrrf_execute_block(q, in.data(), unsigned(nin), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    firinterp_rrrf_destroy(q);
    state.SetItemsProcessed(state.iterations() * noutputs);
}

BENCHMARK(BM_interp_fir_filter_fff)->Arg(32)->Arg(128)->Arg(512);
BENCHMARK(BM_liquid_firinterp_rrrf)->Arg(32)->Arg(128)->Arg(512);

// --- rational resampler 3/2 -------------------------------------------------

// Taps 2 I m, liquid's length for semi-length m.
void BM_rational_resampler_base_ccf(benchmark::State& state)
{
    const unsigned interp = 3, decim = 2, m = unsigned(state.range(0));
    const auto taps = real_data(2 * interp * m, 1);
    const int nblocks = noutputs / int(interp);
    // Only whole blocks of 3 outputs for 2 inputs, so every call ends on a block boundary.
    const int n = nblocks * int(interp);
    // Each branch spans 2m taps, so that much is added for history: m = 4 gives 2730 + 8 = 2738
    // items.
    const auto in = complex_data(size_t(nblocks) * decim + 2 * m, 2);
    auto r = sx_make_rational_resampler_base_ccf(interp, decim, taps);
    // The consumption goes to a reader nobody reads.
    r->set_detail(sx_make_block_detail(1, 1));
    // Supplies only the reader; the samples filtered come from the vector in.
    sx_buffer_sptr up = sx_make_buffer(8192, sizeof(sx_complex), sx_block_sptr());
    r->detail()->set_input(0, sx_buffer_add_reader(up, 0, r));
    std::vector<sx_complex> out(static_cast<size_t>(n));
    std::vector<int> avail{int(in.size())};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    for (auto _ : state) {
        if (r->general_work(n, avail, ins, outs) != n)
            state.SkipWithError("short work");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Detaches the detail, and with it the reader that was created with r, before r goes out of
    // scope.
    r->set_detail(sx_block_detail_sptr());
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_liquid_rresamp_crcf(benchmark::State& state)
{
    const unsigned interp = 3, decim = 2, m = unsigned(state.range(0));
    auto taps = real_data(2 * interp * m, 1);
    const unsigned nblocks = noutputs / interp;
    auto in = complex_data(nblocks * decim, 2);
    std::vector<sx_complex> out(nblocks * interp);
    rresamp_crcf q = rresamp_crcf_create(interp, decim, m, taps.data());
    for (auto _ : state) {
        // The count is in blocks, each taking decim inputs and giving interp outputs: 2730 in and
        // 4095 out, matching the block's run.
        rresamp_crcf_execute_block(q, in.data(), nblocks, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    rresamp_crcf_destroy(q);
    state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}

BENCHMARK(BM_rational_resampler_base_ccf)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_liquid_rresamp_crcf)->Arg(4)->Arg(16)->Arg(64);

// --- frequency-translating FIR against the plain complex FIR ------------------

void BM_freq_xlating_fir_filter_ccf(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), d = int(state.range(1));
    const auto taps = real_data(size_t(ntaps), 1);
    const auto in = complex_data(size_t(noutputs * d + ntaps - 1), 2);
    auto f = sx_make_freq_xlating_fir_filter_ccf(d, taps, 1234.5, 48000);
    run_work<sx_complex, sx_complex>(state, *f, in, noutputs);
}

// The taps are complex here, so each product is complex by complex, unlike the real-tap runs of
// BM_fir_filter_block.
void BM_fir_filter_ccc(benchmark::State& state)
{
    const int ntaps = int(state.range(0)), d = int(state.range(1));
    const auto taps = complex_data(size_t(ntaps), 1);
    const auto in = complex_data(size_t(noutputs * d + ntaps - 1), 2);
    auto f = sx_make_fir_filter_ccc(d, taps);
    run_work<sx_complex, sx_complex>(state, *f, in, noutputs);
}

BENCHMARK(BM_freq_xlating_fir_filter_ccf)->Apply(fir_args);
BENCHMARK(BM_fir_filter_ccc)->Apply(fir_args);

} // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
