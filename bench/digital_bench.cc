// Digital modulation against liquid-dsp in the same run: hard decisions
// through the constellations' virtual decision_maker against liquid's
// modem demodulators, the decoder in a running graph, and CRC-32 bytes/s
// with zlib's crc32 as a yardstick.

#include <digital_constellation.h>
#include <digital_constellation_decoder_cb.h>
#include <digital_crc32.h>

#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <benchmark/benchmark.h>

#include <complex>
#include <liquid/liquid.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

const size_t nsamples = 4096;

std::vector<sx_complex> noisy_samples(size_t n)
{
    std::mt19937 gen(1);
    std::normal_distribution<float> g(0.f, 0.7f);
    std::vector<sx_complex> v(n);
    for (auto& x : v)
        x = sx_complex(g(gen), g(gen));
    return v;
}

std::vector<sx_complex> qam16_points()
{
    std::vector<sx_complex> pts;
    for (float re : {-3.f, -1.f, 1.f, 3.f})
        for (float im : {-3.f, -1.f, 1.f, 3.f})
            pts.push_back(sx_complex(re, im) * 0.3162278f);
    return pts;
}

std::vector<sx_complex> arbitrary16_points()
{
    std::mt19937 gen(7);
    std::normal_distribution<float> g(0.f, 1.f);
    std::vector<sx_complex> pts(16);
    for (auto& p : pts)
        p = sx_complex(g(gen), g(gen));
    return pts;
}

digital_constellation_sptr make_kind(int kind)
{
    switch (kind) {
    case 0:
        return digital_make_constellation_qpsk();
    case 1:
        return digital_make_constellation_8psk();
    case 2:
        return digital_make_constellation_rect(qam16_points(), {}, 4, 4, 4, 0.6324556f, 0.6324556f);
    default:
        return digital_make_constellation_calcdist(arbitrary16_points(), {}, 1, 1);
    }
}

void BM_decision_maker(benchmark::State& state)
{
    digital_constellation_sptr k = make_kind(int(state.range(0)));
    digital_constellation& c = *k;
    const std::vector<sx_complex> in = noisy_samples(nsamples);
    unsigned int sum = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < nsamples; i++)
            sum += c.decision_maker(&in[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nsamples));
}
BENCHMARK(BM_decision_maker)->ArgName("qpsk0_8psk1_rect2_calcdist3")->DenseRange(0, 3);

void BM_liquid_demodulate(benchmark::State& state)
{
    modemcf q;
    std::vector<sx_complex> table = arbitrary16_points();
    switch (state.range(0)) {
    case 0:
        q = modemcf_create(LIQUID_MODEM_QPSK);
        break;
    case 1:
        q = modemcf_create(LIQUID_MODEM_PSK8);
        break;
    case 2:
        q = modemcf_create(LIQUID_MODEM_QAM16);
        break;
    default:
        q = modemcf_create_arbitrary(reinterpret_cast<liquid_float_complex*>(table.data()), 16);
        break;
    }
    const std::vector<sx_complex> in = noisy_samples(nsamples);
    unsigned int sum = 0, sym = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < nsamples; i++) {
            modemcf_demodulate(q, in[i], &sym);
            sum += sym;
        }
        benchmark::DoNotOptimize(sum);
    }
    modemcf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nsamples));
}
BENCHMARK(BM_liquid_demodulate)->ArgName("qpsk0_psk8_1_qam16_2_arb16_3")->DenseRange(0, 3);

// The decoder in a running graph: a vector source of one million samples
// through the decoder into a null sink.
void BM_decoder_graph(benchmark::State& state)
{
    const size_t n = 1 << 20;
    const std::vector<sx_complex> base = noisy_samples(nsamples);
    std::vector<sx_complex> in(n);
    for (size_t i = 0; i < n; i++)
        in[i] = base[i % nsamples];
    digital_constellation_sptr k = make_kind(int(state.range(0)));
    for (auto _ : state) {
        auto tb = sx_make_top_block("decoder_bench");
        auto src = sx_make_vector_source_c(in, false, 1);
        auto dec = digital_make_constellation_decoder_cb(k);
        auto sink = sx_make_null_sink(sizeof(unsigned char));
        tb->connect(src, 0, dec, 0);
        tb->connect(dec, 0, sink, 0);
        tb->run();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_decoder_graph)
    ->ArgName("qpsk0_8psk1_rect2_calcdist3")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<unsigned char> crc_payload()
{
    std::mt19937 gen(3);
    std::vector<unsigned char> v(1 << 16);
    for (auto& b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

void BM_digital_crc32(benchmark::State& state)
{
    const std::vector<unsigned char> v = crc_payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(digital_crc32(v.data(), unsigned(v.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_digital_crc32);

void BM_zlib_crc32(benchmark::State& state)
{
    const std::vector<unsigned char> v = crc_payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, v.data(), uInt(v.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_zlib_crc32);

} // namespace

BENCHMARK_MAIN();
