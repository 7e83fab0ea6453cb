// Shift registers and scramblers: sxi_lfsr's step beside liquid-dsp's
// msequence_advance (bits per second), and the scrambler blocks in a graph
// (vector source, block, null sink) beside the bare register loop.

#include <sx_additive_scrambler_bb.h>
#include <sx_null_sink.h>
#include <sx_scrambler.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>
#include <sxi_lfsr.h>

#include <complex>
// liquid's C header takes std::complex for its complex types under C++.
#include <liquid/liquid.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

const int nbits = 1 << 20;

void BM_sxi_lfsr_step(benchmark::State& state)
{
    sxi_lfsr l(0x8A, 0x7F, 7);
    for (auto _ : state) {
        unsigned acc = 0;
        for (int i = 0; i < nbits; i++)
            acc += l.step();
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nbits);
}
BENCHMARK(BM_sxi_lfsr_step);

void BM_liquid_msequence_advance(benchmark::State& state)
{
    msequence q = msequence_create_default(7);
    for (auto _ : state) {
        unsigned acc = 0;
        for (int i = 0; i < nbits; i++)
            acc += msequence_advance(q);
        benchmark::DoNotOptimize(acc);
    }
    msequence_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * nbits);
}
BENCHMARK(BM_liquid_msequence_advance);

// The bare loop a scrambler block runs: one scramble_bit per byte.
void BM_sxi_lfsr_scramble_loop(benchmark::State& state)
{
    std::vector<unsigned char> in(nbits, 1), out(nbits);
    sxi_lfsr l(0x8A, 0x7F, 7);
    for (auto _ : state) {
        for (int i = 0; i < nbits; i++)
            out[size_t(i)] = l.scramble_bit(in[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nbits);
}
BENCHMARK(BM_sxi_lfsr_scramble_loop);

// Source, block and null sink; the source plays a long buffer once.
void run_graph(benchmark::State& state, const std::function<sx_block_sptr()>& make)
{
    std::vector<unsigned char> data(16 * size_t(nbits));
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (unsigned char)((i * 2654435761u) >> 11);
    for (auto _ : state) {
        auto tb = sx_make_top_block("bench");
        auto src = sx_make_vector_source<unsigned char>(data, false, 1);
        auto block = make();
        tb->connect(src, 0, block, 0);
        tb->connect(block, 0, sx_make_null_sink(1), 0);
        tb->run();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_sx_scrambler_bb_graph(benchmark::State& state)
{
    run_graph(state, [] { return sx_make_scrambler_bb(0x8A, 0x7F, 7); });
}
BENCHMARK(BM_sx_scrambler_bb_graph)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_sx_descrambler_bb_graph(benchmark::State& state)
{
    run_graph(state, [] { return sx_make_descrambler_bb(0x8A, 0x7F, 7); });
}
BENCHMARK(BM_sx_descrambler_bb_graph)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_sx_additive_scrambler_bb_graph(benchmark::State& state)
{
    run_graph(state, [] { return sx_make_additive_scrambler_bb(0x8A, 0x7F, 7, 0); });
}
BENCHMARK(BM_sx_additive_scrambler_bb_graph)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
