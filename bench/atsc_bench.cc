// ATSC symbol coding and the receiver. The soft Viterbi decoder in symbols/s against the
// 8-VSB symbol rate (10.76 Msym/s; the counter "realtime" is the multiple of
// it); the data interleaver, deinterleaver and trellis encoder in bytes/s of
// records, beside memcpy of the same records; the carrier loop against 19.2
// MS/s, on noise and locked on a pilot, and the timing loop against the
// symbol rate ("realtime" again); the
// LMS equaliser's filtering in symbols/s beside liquid-dsp's eqlms_rrrf
// with 256 taps, pushed and executed per symbol.

#include <atsc_bit_timing_loop.h>
#include <atsc_fpll.h>
#include <atsci_data_interleaver.h>
#include <atsci_equalizer.h>
#include <atsci_trellis_encoder.h>
#include <atsci_viterbi_decoder.h>

#include <benchmark/benchmark.h>

#include <liquid/liquid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double SYMBOL_RATE = 10.76e6;
constexpr int GROUPS = 8;

std::vector<atsc_mpeg_packet_rs_encoded> packets()
{
    std::mt19937 rng(1);
    std::vector<atsc_mpeg_packet_rs_encoded> v(12 * GROUPS);
    for (size_t k = 0; k < v.size(); k++) {
        std::memset(&v[k], 0, sizeof v[k]);
        v[k].info.set_data_segment(false, static_cast<int>(k % 312));
        for (auto& b : v[k].data)
            b = static_cast<unsigned char>(rng());
    }
    return v;
}

void BM_viterbi_decode(benchmark::State& state)
{
    auto in = packets();
    atsci_trellis_encoder enc;
    std::vector<atsc_data_segment> seg(in.size());
    for (int g = 0; g < GROUPS; g++)
        enc.encode(&seg[12 * g], &in[12 * g]);
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.7f);
    std::vector<atsc_soft_data_segment> soft(seg.size());
    for (size_t k = 0; k < seg.size(); k++) {
        soft[k].info = seg[k].info;
        for (int i = 0; i < ATSC_SEGMENT_SYMBOLS; i++)
            soft[k].data[i] = static_cast<float>(2 * seg[k].data[i] - 7) + noise(rng);
    }
    atsci_viterbi_decoder dec;
    atsc_mpeg_packet_rs_encoded out[12];
    int g = 0;
    for (auto _ : state) {
        dec.decode(out, &soft[12 * g]);
        benchmark::DoNotOptimize(out);
        g = (g + 1) % GROUPS;
    }
    const double symbols = static_cast<double>(state.iterations()) * 12 * ATSC_SEGMENT_SYMBOLS;
    state.SetItemsProcessed(static_cast<int64_t>(symbols));
    state.counters["realtime"] =
        benchmark::Counter(symbols / SYMBOL_RATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_viterbi_decode);

template <typename Step> void records(benchmark::State& state, Step step)
{
    auto in = packets();
    std::vector<atsc_mpeg_packet_rs_encoded> out(in.size());
    for (auto _ : state) {
        for (size_t k = 0; k < in.size(); k++)
            step(out[k], in[k]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()) *
                            ATSC_RS_BLOCK_BYTES);
}

void BM_memcpy_records(benchmark::State& state)
{
    records(state, [](atsc_mpeg_packet_rs_encoded& o, const atsc_mpeg_packet_rs_encoded& i) {
        std::memcpy(&o, &i, sizeof o);
    });
}
BENCHMARK(BM_memcpy_records);

void BM_interleave(benchmark::State& state)
{
    atsci_data_interleaver il;
    records(state, [&il](atsc_mpeg_packet_rs_encoded& o, const atsc_mpeg_packet_rs_encoded& i) {
        il.interleave(o, i);
    });
}
BENCHMARK(BM_interleave);

void BM_deinterleave(benchmark::State& state)
{
    atsci_data_deinterleaver dl;
    records(state, [&dl](atsc_mpeg_packet_rs_encoded& o, const atsc_mpeg_packet_rs_encoded& i) {
        dl.deinterleave(o, i);
    });
}
BENCHMARK(BM_deinterleave);

// Bytes of coded packets in; 12 packets per call.
void BM_trellis_encode(benchmark::State& state)
{
    auto in = packets();
    atsci_trellis_encoder enc;
    atsc_data_segment out[12];
    int g = 0;
    for (auto _ : state) {
        enc.encode(out, &in[12 * g]);
        benchmark::DoNotOptimize(out);
        g = (g + 1) % GROUPS;
    }
    state.SetItemsProcessed(state.iterations() * 12);
    state.SetBytesProcessed(state.iterations() * 12 * ATSC_RS_BLOCK_BYTES);
}
BENCHMARK(BM_trellis_encode);

std::vector<float> noise_samples(size_t n)
{
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.0f, 3.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = g(rng);
    return x;
}

void run_fpll(benchmark::State& state, const std::vector<float>& in)
{
    std::fflush(stdout);
    auto b = atsc_make_fpll();
    const int n = static_cast<int>(in.size());
    std::vector<float> out(n);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    b->work(n, ins, outs); // settles the loop on the input
    for (auto _ : state) {
        b->work(n, ins, outs);
        benchmark::DoNotOptimize(out.data());
    }
    const double samples = static_cast<double>(state.iterations()) * n;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["realtime"] = benchmark::Counter(samples / 19.2e6, benchmark::Counter::kIsRate);
}

// Noise alone: the loop never locks and its error is often clipped.
void BM_fpll(benchmark::State& state)
{
    run_fpll(state, noise_samples(1 << 16));
}
BENCHMARK(BM_fpll);

// A pilot 100 Hz off 3.065 MHz under noise that stands for the data: the
// loop is locked and every error passes through the arctangent.
void BM_fpll_locked(benchmark::State& state)
{
    // 192000 samples hold a whole number of pilot periods.
    auto in = noise_samples(192000);
    const double w = 2 * M_PI * 3065100.0 / 19.2e6;
    for (size_t k = 0; k < in.size(); k++)
        in[k] += static_cast<float>(1.5 * std::cos(w * static_cast<double>(k)));
    run_fpll(state, in);
}
BENCHMARK(BM_fpll_locked);

void BM_bit_timing_loop(benchmark::State& state)
{
    auto b = atsc_make_bit_timing_loop();
    const int n = 8192;
    auto in = noise_samples(static_cast<size_t>(n * 1.8) + 1600);
    std::vector<float> out(n);
    std::vector<float> tags(n);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data(), tags.data()};
    for (auto _ : state) {
        b->work(n, ins, outs);
        benchmark::DoNotOptimize(out.data());
    }
    const double symbols = static_cast<double>(state.iterations()) * n;
    state.SetItemsProcessed(static_cast<int64_t>(symbols));
    state.counters["realtime"] =
        benchmark::Counter(symbols / SYMBOL_RATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_bit_timing_loop);

// Data symbols only (no field sync): filtering, no adaptation.
void BM_lms_filter(benchmark::State& state)
{
    std::unique_ptr<atsci_equalizer> eq(create_atsci_equalizer_lms());
    const int n = 8192;
    auto in = noise_samples(n + 256);
    std::vector<atsc::syminfo> tags(n);
    std::vector<float> out(n);
    for (auto _ : state) {
        eq->filter(in.data(), tags.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_lms_filter);

void BM_liquid_eqlms_rrrf(benchmark::State& state)
{
    std::vector<float> h(256, 0.0f);
    h[51] = 1.0f;
    eqlms_rrrf q = eqlms_rrrf_create(h.data(), 256);
    const int n = 8192;
    auto in = noise_samples(n);
    std::vector<float> out(n);
    for (auto _ : state) {
        for (int i = 0; i < n; i++) {
            eqlms_rrrf_push_block(q, &in[i], 1);
            eqlms_rrrf_execute(q, &out[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    eqlms_rrrf_destroy(q);
}
BENCHMARK(BM_liquid_eqlms_rrrf);

} // namespace

BENCHMARK_MAIN();
