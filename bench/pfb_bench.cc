// Polyphase filter-bank blocks against liquid-dsp on the same prototype
// and data. Items are input samples (channelizer: the wideband stream;
// synthesizer: the channel samples). The blocks' work functions are called
// directly on whole buffers, as the scheduler would with a large call.

#include <complex>

#include <liquid/liquid.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_pfb_channelizer_ccf.h>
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
    // The detail has to have exactly as many inputs and outputs as the block will see, because
    // general_work reports its consumption through it, input by input.
    sx_block_detail_sptr d = sx_make_block_detail(ninputs, static_cast<unsigned>(out_items.size()));
    // Each input gets a reader on a buffer of its own. No samples pass through these buffers: the
    // benchmark hands its own arrays to general_work, and the readers only give consume something
    // to act on.
    for (unsigned i = 0; i < ninputs; i++)
        d->set_input(
            i, sx_buffer_add_reader(sx_make_buffer(65536, in_item, sx_block_sptr()), 0, block));
    for (size_t o = 0; o < out_items.size(); o++)
        d->set_output(static_cast<unsigned>(o), sx_make_buffer(65536, out_items[o], block));
    block->set_detail(d);
}

// The prototype has n times this many taps: 32 for 4 channels, 512 for 64.
const unsigned k_taps_per_branch = 8;
const int k_per_channel = 4096; // items per channel and call

void BM_pfb_channelizer(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    // The length and the second argument are the same in all four benchmarks, which gives both
    // libraries the same prototype for a given n.
    std::vector<float> taps = bench_noise<float>(n * k_taps_per_branch, 1);
    auto b = sx_make_pfb_channelizer_ccf(n, taps, 1.0f);
    attach_detail(b, n, sizeof(sx_complex), std::vector<size_t>(n, sizeof(sx_complex)));
    std::vector<std::vector<sx_complex>> in(n), out(n);
    std::vector<const void*> ip;
    std::vector<void*> op;
    for (unsigned j = 0; j < n; j++) {
        // Each channel holds 4096 + 8 = 4104 items, so that the filters can reach past the 4096
        // outputs asked for. The second argument differs per channel, starting at 2 because the
        // taps use 1.
        in[j] = bench_noise<sx_complex>(k_per_channel + k_taps_per_branch, 2 + j);
        out[j].resize(k_per_channel);
        ip.push_back(in[j].data());
        op.push_back(out[j].data());
    }
    std::vector<int> nin(n, k_per_channel + k_taps_per_branch);
    // This call stays outside the timed loop, since the one-off set-up would otherwise count
    // towards the first iteration.
    b->general_work(k_per_channel, nin, ip, op); // installs the history
    for (auto _ : state) {
        b->general_work(k_per_channel, nin, ip, op);
        // Makes the compiler treat the output arrays as read, so no store to them can be dropped.
        benchmark::ClobberMemory();
    }
    // One call covers n channels of 4096 items, so n = 4 counts 16384 wideband samples per
    // iteration.
    state.SetItemsProcessed(state.iterations() * n * k_per_channel);
}

void BM_liquid_firpfbch_analyzer(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps = bench_noise<float>(n * k_taps_per_branch, 1);
    firpfbch_crcf q = firpfbch_crcf_create(LIQUID_ANALYZER, n, k_taps_per_branch, taps.data());
    // The wideband stream is one contiguous array; frame p starts at p * n. y holds a single frame
    // and is overwritten by each call.
    std::vector<sx_complex> x = bench_noise<sx_complex>(n * k_per_channel, 2), y(n);
    for (auto _ : state) {
        // liquid works frame by frame, n samples in and one per channel out, so 4096 calls match
        // one general_work call above. The filter state in q carries over between iterations.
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
    // No attach_detail here: work is called directly instead of general_work, and nothing in this
    // benchmark needs a detail.
    auto b = sx_make_pfb_synthesizer_ccf(n, taps, false);
    std::vector<std::vector<sx_complex>> in(n);
    std::vector<const void*> ip;
    for (unsigned j = 0; j < n; j++) {
        in[j] = bench_noise<sx_complex>(k_per_channel + k_taps_per_branch, 2 + j);
        ip.push_back(in[j].data());
    }
    std::vector<sx_complex> out(static_cast<size_t>(n) * k_per_channel);
    std::vector<void*> op(1, out.data());
    // The request counts output samples, n for each item of a channel: 64 channels give 262144
    // outputs from 4096 items per input.
    const int noutput = static_cast<int>(n) * k_per_channel;
    b->work(noutput, ip, op); // installs the history
    for (auto _ : state) {
        b->work(noutput, ip, op);
        benchmark::ClobberMemory();
    }
    // Channel samples in equal wideband samples out, so the figure compares directly with the
    // liquid one below.
    state.SetItemsProcessed(state.iterations() * n * k_per_channel);
}

void BM_liquid_firpfbch_synthesizer(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps = bench_noise<float>(n * k_taps_per_branch, 1);
    firpfbch_crcf q = firpfbch_crcf_create(LIQUID_SYNTHESIZER, n, k_taps_per_branch, taps.data());
    // Here a frame is one sample from each of the n channels, stored side by side, where the block
    // above takes a separate array per channel.
    std::vector<sx_complex> x = bench_noise<sx_complex>(n * k_per_channel, 2), y(n);
    for (auto _ : state) {
        for (int p = 0; p < k_per_channel; p++) {
            firpfbch_crcf_synthesizer_execute(q, x.data() + p * n, y.data());
            benchmark::DoNotOptimize(y.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * n * k_per_channel);
    // liquid's objects are plain C handles, so each create needs its own destroy.
    firpfbch_crcf_destroy(q);
}

} // namespace

// The argument is the channel count n. Keep the lists alike, or the pairs can no longer be
// compared.
BENCHMARK(BM_pfb_channelizer)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_liquid_firpfbch_analyzer)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_pfb_synthesizer)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_liquid_firpfbch_synthesizer)->Arg(4)->Arg(16)->Arg(64);

BENCHMARK_MAIN();
