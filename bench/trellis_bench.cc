// The trellis decoding routines on noisy BPSK symbols (Eb/N0 3 dB): the
// Viterbi decoder on the K = 7 rate-1/2 code against libfec's on the same
// symbols, the same decoder on smaller trellises (ACS/s), the SISO routine
// with both combining functions on the K = 7 trellis, and the parallel
// concatenated decoder.

#include <trellis_algorithms.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <fec.h>
}

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int K = 1000;

// Noisy samples of K random bits through a code's machine, their metrics
// (squared distances of each pair from the O = 4 BPSK pairs) and the same
// samples quantised for libfec (0 a sure 0, 255 a sure 1).
struct coded {
    fsm code;
    std::vector<int> bits;
    std::vector<float> metrics;
    std::vector<unsigned char> fec;
    explicit coded(const fsm& f) : code(f)
    {
        std::mt19937 gen(1);
        std::normal_distribution<float> noise(0.f, std::sqrt(1.f / std::pow(10.f, 0.3f)));
        int s = 0;
        for (int k = 0; k < K; k++) {
            const int b = gen() & 1;
            bits.push_back(b);
            const int o = f.OS()[s * 2 + b];
            s = f.NS()[s * 2 + b];
            float r[2];
            for (int j = 0; j < 2; j++)
                r[j] = ((o >> (1 - j)) & 1 ? 1.f : -1.f) + noise(gen);
            // libfec takes the symbol of generator 0133 first.
            for (int j : {1, 0}) {
                const float q = std::round(127.5f + 63.75f * r[j]);
                fec.push_back(static_cast<unsigned char>(std::min(255.f, std::max(0.f, q))));
            }
            for (int c = 0; c < 4; c++) {
                const float d0 = r[0] - ((c >> 1) ? 1.f : -1.f), d1 = r[1] - ((c & 1) ? 1.f : -1.f);
                metrics.push_back(d0 * d0 + d1 * d1);
            }
        }
        // libfec's decoder is flushed by K - 1 = 6 tail bits of zeros.
        for (int t = 0; t < 6; t++) {
            const int o = f.OS()[s * 2];
            s = f.NS()[s * 2];
            fec.push_back(o & 1 ? 255 : 0);
            fec.push_back((o >> 1) & 1 ? 255 : 0);
        }
    }
};

const coded& k7()
{
    static const coded c(fsm(1, 2, std::vector<int>{0171, 0133}));
    return c;
}

void viterbi(benchmark::State& state, const coded& c)
{
    const fsm& f = c.code;
    std::vector<unsigned char> out(K);
    for (auto _ : state) {
        viterbi_algorithm(f.I(), f.S(), f.O(), f.NS(), f.OS(), f.PS(), f.PI(), K, 0, -1,
                          c.metrics.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * K);
    state.counters["ACS/s"] = benchmark::Counter(double(state.iterations()) * K * f.S() * f.I(),
                                                 benchmark::Counter::kIsRate);
    int errors = 0;
    for (int k = 0; k < K; k++)
        errors += out[k] != c.bits[k];
    state.counters["bit_errors"] = errors;
}

void BM_viterbi_K7(benchmark::State& state)
{
    viterbi(state, k7());
}
BENCHMARK(BM_viterbi_K7);

// libfec's dispatching entry points (the SIMD kernel the CPU supports).
void BM_viterbi_K7_libfec(benchmark::State& state)
{
    const coded& c = k7();
    void* vp = create_viterbi27(K);
    std::vector<unsigned char> out(K / 8 + 1);
    for (auto _ : state) {
        init_viterbi27(vp, 0);
        update_viterbi27_blk(vp, const_cast<unsigned char*>(c.fec.data()), K + 6);
        chainback_viterbi27(vp, out.data(), K, 0);
        benchmark::DoNotOptimize(out.data());
    }
    delete_viterbi27(vp);
    state.SetItemsProcessed(state.iterations() * K);
    int errors = 0;
    for (int k = 0; k < K; k++)
        errors += ((out[k / 8] >> (7 - k % 8)) & 1) != c.bits[k];
    state.counters["bit_errors"] = errors;
}
BENCHMARK(BM_viterbi_K7_libfec);

void BM_viterbi_S4(benchmark::State& state)
{
    static const coded c(fsm(1, 2, std::vector<int>{7, 5}));
    viterbi(state, c);
}
BENCHMARK(BM_viterbi_S4);

void BM_viterbi_S16(benchmark::State& state)
{
    static const coded c(fsm(1, 2, std::vector<int>{023, 035}));
    viterbi(state, c);
}
BENCHMARK(BM_viterbi_S16);

void siso(benchmark::State& state, trellis_combine_t fn)
{
    const coded& c = k7();
    const fsm& f = c.code;
    std::vector<float> priori(K * 2, 0.f), post(K * 2);
    for (auto _ : state) {
        siso_algorithm(f.I(), f.S(), f.O(), f.NS(), f.OS(), f.PS(), f.PI(), K, 0, -1, true, false,
                       fn, priori.data(), c.metrics.data(), post.data());
        benchmark::DoNotOptimize(post.data());
    }
    state.SetItemsProcessed(state.iterations() * K); // trellis steps
}
void BM_siso_min_sum_K7(benchmark::State& state)
{
    siso(state, &min);
}
BENCHMARK(BM_siso_min_sum_K7);
void BM_siso_min_star_K7(benchmark::State& state)
{
    siso(state, &min_star);
}
BENCHMARK(BM_siso_min_star_K7);

// Recursive systematic code 5/7 in both branches, 16 symbols per step.
void BM_pccc_decoder_10_iterations(benchmark::State& state)
{
    std::vector<int> ns(8), os(8);
    for (int s = 0; s < 4; s++)
        for (int u = 0; u < 2; u++) {
            const int a = u ^ (s >> 1) ^ (s & 1);
            ns[s * 2 + u] = (a << 1) | (s >> 1);
            os[s * 2 + u] = u * 2 + (a ^ (s & 1));
        }
    const fsm rsc(2, 4, 4, ns, os);
    const interleaver p(K, 1);
    std::mt19937 gen(2);
    std::normal_distribution<float> noise(0.f, 0.8f);
    std::vector<float> metrics(K * 16);
    for (float& m : metrics)
        m = std::fabs(noise(gen));
    std::vector<unsigned char> out(K);
    for (auto _ : state) {
        pccc_decoder(rsc, 0, -1, rsc, 0, -1, p, K, 10, &min_star, metrics.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * K);
}
BENCHMARK(BM_pccc_decoder_10_iterations);

} // namespace

BENCHMARK_MAIN();
