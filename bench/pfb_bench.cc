// Polyphase filter-bank blocks against liquid-dsp on the same prototype
// and data. Items are input samples (channelizer: the wideband stream;
// synthesizer: the channel samples; resamplers, interpolator and clock
// synchroniser: their input). The blocks' work functions are called
// directly on whole buffers, as the scheduler would with a large call.

#include <complex>

#include <liquid/liquid.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_pfb_arb_resampler.h>
#include <sx_pfb_channelizer_ccf.h>
#include <sx_pfb_clock_sync_ccf.h>
#include <sx_pfb_interpolator_ccf.h>
#include <sx_pfb_synthesizer_ccf.h>

#include "bench_noise.h"

#include <benchmark/benchmark.h>

#include <random>
#include <type_traits>
#include <vector>

namespace {

// A detail so that consume works in a direct general_work call.
void attach_detail(const sx_block_sptr& block, unsigned ninputs, size_t in_item,
                   const std::vector<size_t>& out_items)
{
    sx_block_detail_sptr d = sx_make_block_detail(ninputs, static_cast<unsigned>(out_items.size()));
    for (unsigned i = 0; i < ninputs; i++)
        d->set_input(
            i, sx_buffer_add_reader(sx_make_buffer(65536, in_item, sx_block_sptr()), 0, block));
    for (size_t o = 0; o < out_items.size(); o++)
        d->set_output(static_cast<unsigned>(o), sx_make_buffer(65536, out_items[o], block));
    block->set_detail(d);
}

const unsigned k_taps_per_branch = 8;
const int k_per_channel = 4096; // items per channel and call

void BM_pfb_channelizer(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps = bench_noise<float>(n * k_taps_per_branch, 1);
    auto b = sx_make_pfb_channelizer_ccf(n, taps, 1.0f);
    attach_detail(b, n, sizeof(sx_complex), std::vector<size_t>(n, sizeof(sx_complex)));
    std::vector<std::vector<sx_complex>> in(n), out(n);
    std::vector<const void*> ip;
    std::vector<void*> op;
    for (unsigned j = 0; j < n; j++) {
        in[j] = bench_noise<sx_complex>(k_per_channel + k_taps_per_branch, 2 + j);
        out[j].resize(k_per_channel);
        ip.push_back(in[j].data());
        op.push_back(out[j].data());
    }
    std::vector<int> nin(n, k_per_channel + k_taps_per_branch);
    b->general_work(k_per_channel, nin, ip, op); // installs the history
    for (auto _ : state) {
        b->general_work(k_per_channel, nin, ip, op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * k_per_channel);
}

void BM_liquid_firpfbch_analyzer(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps = bench_noise<float>(n * k_taps_per_branch, 1);
    firpfbch_crcf q = firpfbch_crcf_create(LIQUID_ANALYZER, n, k_taps_per_branch, taps.data());
    std::vector<sx_complex> x = bench_noise<sx_complex>(n * k_per_channel, 2), y(n);
    for (auto _ : state) {
        for (int p = 0; p < k_per_channel; p++) {
            firpfbch_crcf_analyzer_execute(q, x.data() + p * n, y.data());
            benchmark::DoNotOptimize(y.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * n * k_per_channel);
    firpfbch_crcf_destroy(q);
}

void BM_pfb_synthesizer(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps = bench_noise<float>(n * k_taps_per_branch, 1);
    auto b = sx_make_pfb_synthesizer_ccf(n, taps, false);
    std::vector<std::vector<sx_complex>> in(n);
    std::vector<const void*> ip;
    for (unsigned j = 0; j < n; j++) {
        in[j] = bench_noise<sx_complex>(k_per_channel + k_taps_per_branch, 2 + j);
        ip.push_back(in[j].data());
    }
    std::vector<sx_complex> out(static_cast<size_t>(n) * k_per_channel);
    std::vector<void*> op(1, out.data());
    const int noutput = static_cast<int>(n) * k_per_channel;
    b->work(noutput, ip, op); // installs the history
    for (auto _ : state) {
        b->work(noutput, ip, op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * k_per_channel);
}

void BM_liquid_firpfbch_synthesizer(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps = bench_noise<float>(n * k_taps_per_branch, 1);
    firpfbch_crcf q = firpfbch_crcf_create(LIQUID_SYNTHESIZER, n, k_taps_per_branch, taps.data());
    std::vector<sx_complex> x = bench_noise<sx_complex>(n * k_per_channel, 2), y(n);
    for (auto _ : state) {
        for (int p = 0; p < k_per_channel; p++) {
            firpfbch_crcf_synthesizer_execute(q, x.data() + p * n, y.data());
            benchmark::DoNotOptimize(y.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * n * k_per_channel);
    firpfbch_crcf_destroy(q);
}

// The arbitrary resamplers at rate 1.37 with 32 branches of 17 taps; liquid
// designs its own prototype of the same shape (m = 8: 2 * 8 * 32 + 1 taps).
const float k_rate = 1.37f;
const unsigned k_branches = 32, k_semi = 8;
const int k_block = 8192; // input items per call

template <class T> void BM_pfb_arb_resampler(benchmark::State& state)
{
    std::vector<float> taps = bench_noise<float>(2 * k_semi * k_branches + 1, 1);
    std::shared_ptr<sx_pfb_arb_resampler<T>> b;
    if constexpr (std::is_same<T, float>::value)
        b = sx_make_pfb_arb_resampler_fff(k_rate, taps, k_branches);
    else
        b = sx_make_pfb_arb_resampler_ccf(k_rate, taps, k_branches);
    attach_detail(b, 1, sizeof(T), {sizeof(T)});
    std::vector<T> x = bench_noise<T>(k_block + 64, 2);
    std::vector<T> y(static_cast<size_t>(k_block * 2));
    std::vector<int> nin(1, k_block + 64);
    std::vector<const void*> ip(1, x.data());
    std::vector<void*> op(1, y.data());
    const int nout = static_cast<int>(k_block * k_rate);
    b->general_work(nout, nin, ip, op); // the first call returns 0
    for (auto _ : state) {
        b->general_work(nout, nin, ip, op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
}

void BM_liquid_resamp_crcf(benchmark::State& state)
{
    resamp_crcf q = resamp_crcf_create(k_rate, k_semi, 0.45f, 60.0f, k_branches);
    std::vector<sx_complex> x = bench_noise<sx_complex>(k_block, 2), y(k_block * 2);
    unsigned ny;
    for (auto _ : state) {
        resamp_crcf_execute_block(q, x.data(), k_block, y.data(), &ny);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
    resamp_crcf_destroy(q);
}

void BM_liquid_resamp_rrrf(benchmark::State& state)
{
    resamp_rrrf q = resamp_rrrf_create(k_rate, k_semi, 0.45f, 60.0f, k_branches);
    std::vector<float> x = bench_noise<float>(k_block, 2), y(k_block * 2);
    unsigned ny;
    for (auto _ : state) {
        resamp_rrrf_execute_block(q, x.data(), k_block, y.data(), &ny);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
    resamp_rrrf_destroy(q);
}

// Interpolation by 4 with the same 4 * 12 taps in both.
const unsigned k_interp = 4, k_interp_taps = 48;

void BM_pfb_interpolator(benchmark::State& state)
{
    std::vector<float> taps = bench_noise<float>(k_interp_taps, 1);
    auto b = sx_make_pfb_interpolator_ccf(k_interp, taps);
    std::vector<sx_complex> x = bench_noise<sx_complex>(k_block + k_interp_taps, 2);
    std::vector<sx_complex> y(static_cast<size_t>(k_block) * k_interp);
    std::vector<const void*> ip(1, x.data());
    std::vector<void*> op(1, y.data());
    const int nout = k_block * static_cast<int>(k_interp);
    b->work(nout, ip, op); // the first call returns 0
    for (auto _ : state) {
        b->work(nout, ip, op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
}

void BM_liquid_firinterp_crcf(benchmark::State& state)
{
    std::vector<float> taps = bench_noise<float>(k_interp_taps, 1);
    firinterp_crcf q = firinterp_crcf_create(k_interp, taps.data(), k_interp_taps);
    std::vector<sx_complex> x = bench_noise<sx_complex>(k_block, 2);
    std::vector<sx_complex> y(static_cast<size_t>(k_block) * k_interp);
    for (auto _ : state) {
        firinterp_crcf_execute_block(q, x.data(), k_block, y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
    firinterp_crcf_destroy(q);
}

// Symbol timing at 4 samples per symbol with 32 filters, 11 * 4 * 32 + 1
// prototype taps (the length liquid requires).
const unsigned k_sps = 4, k_nfilt = 32, k_sync_taps = 11 * k_sps * k_nfilt + 1;

void BM_pfb_clock_sync(benchmark::State& state)
{
    std::vector<float> taps = bench_noise<float>(k_sync_taps, 1);
    for (float& t : taps)
        t *= 0.01f;
    auto b = sx_make_pfb_clock_sync_ccf(k_sps, 0.01f, taps, k_nfilt, 0, 1.5f, 1);
    attach_detail(b, 1, sizeof(sx_complex), {sizeof(sx_complex)});
    std::vector<sx_complex> x = bench_noise<sx_complex>(k_block + 64, 2);
    std::vector<sx_complex> y(k_block);
    std::vector<int> nin(1, k_block + 64);
    std::vector<const void*> ip(1, x.data());
    std::vector<void*> op(1, y.data());
    const int nout = k_block / static_cast<int>(k_sps);
    b->general_work(nout, nin, ip, op); // the first call returns 0
    for (auto _ : state) {
        b->general_work(nout, nin, ip, op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
}

void BM_liquid_symsync_crcf(benchmark::State& state)
{
    std::vector<float> taps = bench_noise<float>(k_sync_taps, 1);
    for (float& t : taps)
        t *= 0.01f;
    symsync_crcf q = symsync_crcf_create(k_sps, k_nfilt, taps.data(), k_sync_taps);
    symsync_crcf_set_lf_bw(q, 0.01f);
    std::vector<sx_complex> x = bench_noise<sx_complex>(k_block, 2), y(k_block);
    unsigned ny;
    for (auto _ : state) {
        symsync_crcf_execute(q, x.data(), k_block, y.data(), &ny);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
    symsync_crcf_destroy(q);
}

} // namespace

BENCHMARK_TEMPLATE(BM_pfb_arb_resampler, sx_complex);
BENCHMARK(BM_liquid_resamp_crcf);
BENCHMARK_TEMPLATE(BM_pfb_arb_resampler, float);
BENCHMARK(BM_liquid_resamp_rrrf);
BENCHMARK(BM_pfb_interpolator);
BENCHMARK(BM_liquid_firinterp_crcf);
BENCHMARK(BM_pfb_clock_sync);
BENCHMARK(BM_liquid_symsync_crcf);
BENCHMARK(BM_pfb_channelizer)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_liquid_firpfbch_analyzer)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_pfb_synthesizer)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_liquid_firpfbch_synthesizer)->Arg(4)->Arg(16)->Arg(64);

BENCHMARK_MAIN();
