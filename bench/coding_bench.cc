// The K=7 Viterbi decoder against libfec's on the same noisy symbols
// (10^6 data bits at Eb/N0 3 dB per iteration), and the decoder block in a
// running graph against the bare library loop.

#include <ccsds_k7_code.h>
#include <sx_decode_ccsds_27_fb.h>
#include <sx_encode_ccsds_27_bb.h>
#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <fec.h>
}

#include <cmath>
#include <random>
#include <vector>

namespace {

// One fixed set of noisy symbols is built on first use and shared by every benchmark here, so the
// decoders differ in code and not in input. The bare loop and libfec take quantised bytes, while
// the block takes the floats and is timed first by direct calls and then inside a graph. Rates
// count the 10^6 data bits and leave out the tail byte.
constexpr size_t NBYTES = 125000; // 10^6 data bits

struct symbols {
    std::vector<float> soft;          // decoder block input
    std::vector<unsigned char> quant; // the same, quantised, our order
    std::vector<unsigned char> fec;   // the same for libfec: its order and polarity
    symbols()
    {
        std::mt19937 gen(1);
        std::vector<unsigned char> data(NBYTES + 1);
        for (auto& b : data)
            b = (unsigned char)(gen() & 0xff);
        // Eight zero bits bring the encoder, which remembers six bits at K=7, back to state 0.
        data.back() = 0;
        // Two symbols per bit make 16 per byte, 2000016 in all.
        std::vector<unsigned char> code(data.size() * 16);
        ccsds_k7::encode(code.data(), data.data(), unsigned(data.size()), 0);
        // With amplitude 1 and rate 1/2 the variance is 1 / (2 * 1/2 * Eb/N0); 3 dB is a ratio of
        // about 1.995, so sigma is about 0.708.
        std::normal_distribution<double> noise(0.0, std::sqrt(1.0 / std::pow(10.0, 0.3)));
        for (unsigned char c : code) {
            soft.push_back(float((c ? 1.0 : -1.0) + noise(gen)));
            quant.push_back(sx_decode_ccsds_27_fb::quantize(soft.back()));
        }
        for (size_t i = 0; i < quant.size(); i += 2) {
            // Swaps each pair and inverts what was its second symbol: (200, 40) becomes (215,
            // 200).
            fec.push_back((unsigned char)(255 - quant[i + 1]));
            fec.push_back(quant[i]);
        }
    }
};
const symbols& syms()
{
    // Built once, at the first call; callers fetch it before their timed loop.
    static const symbols s;
    return s;
}

void BM_viterbi_ours(benchmark::State& state)
{
    const symbols& s = syms();
    int mettab[2][256];
    ccsds_k7::gen_met(mettab, 100, 7.924466133117676, 0.0, 256);
    ccsds_k7::state_array a, b;
    std::vector<unsigned char> out(NBYTES + 1);
    for (auto _ : state) {
        ccsds_k7::viterbi_chunks_init(&a);
        unsigned char* o = out.data();
        // Sixteen symbols carry one byte and each butterfly call takes four of them, or two bits.
        // The output byte is fetched after the third call, six bits into the group, and 125001
        // groups exactly fill out.
        for (size_t i = 0; i + 16 <= s.quant.size(); i += 16) {
            const unsigned char* q = s.quant.data() + i;
            ccsds_k7::viterbi_butterfly2(q, mettab, &a, &b);
            ccsds_k7::viterbi_butterfly2(q + 4, mettab, &a, &b);
            ccsds_k7::viterbi_butterfly2(q + 8, mettab, &a, &b);
            ccsds_k7::viterbi_get_output(&a, o++);
            ccsds_k7::viterbi_butterfly2(q + 12, mettab, &a, &b);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(NBYTES * 8));
}
BENCHMARK(BM_viterbi_ours)->Unit(benchmark::kMillisecond);

void BM_viterbi_libfec(benchmark::State& state)
{
    const symbols& s = syms();
    const unsigned nbits = unsigned((NBYTES + 1) * 8);
    void* vp = create_viterbi27(int(nbits));
    std::vector<unsigned char> out(NBYTES + 1);
    for (auto _ : state) {
        init_viterbi27(vp, 0);
        update_viterbi27_blk(vp, const_cast<unsigned char*>(s.fec.data()), int(nbits));
        chainback_viterbi27(vp, out.data(), nbits, 0);
        benchmark::DoNotOptimize(out.data());
    }
    delete_viterbi27(vp);
    static const char* const modes[] = {"unknown", "portable", "mmx", "sse", "sse2", "altivec"};
    // Names the implementation libfec picked for this CPU, without which its rate can't be
    // compared between machines.
    state.SetLabel(std::string("libfec path: ") + modes[int(Cpu_mode)]);
    state.SetItemsProcessed(state.iterations() * int64_t(NBYTES * 8));
}
BENCHMARK(BM_viterbi_libfec)->Unit(benchmark::kMillisecond);

// The block's work alone, on the whole input in calls of 512 bytes.
void BM_decoder_block_work(benchmark::State& state)
{
    const symbols& s = syms();
    std::vector<unsigned char> out(NBYTES);
    for (auto _ : state) {
        auto dec = sx_make_decode_ccsds_27_fb();
        // 244 full calls cover 124928 bytes and a last one takes the remaining 72. Each output
        // byte advances the input by 16 floats.
        for (size_t at = 0; at < NBYTES; at += 512) {
            std::vector<const void*> ins{s.soft.data() + at * 16};
            std::vector<void*> outs{out.data() + at};
            dec->work(int(std::min<size_t>(512, NBYTES - at)), ins, outs);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(NBYTES * 8));
}
BENCHMARK(BM_decoder_block_work)->Unit(benchmark::kMillisecond);

void BM_decoder_block_in_graph(benchmark::State& state)
{
    const symbols& s = syms();
    // Leaves out the 16 symbols of the tail byte.
    const std::vector<float> soft(s.soft.begin(), s.soft.begin() + long(NBYTES * 16));
    for (auto _ : state) {
        // Making the graph (and the source's copy of 8 MB) is not timed.
        state.PauseTiming();
        sx_top_block_sptr tb = sx_make_top_block("decode");
        auto src = sx_make_vector_source_f(soft, false, 1);
        auto dec = sx_make_decode_ccsds_27_fb();
        tb->connect(src, 0, dec, 0);
        tb->connect(dec, 0, sx_make_null_sink(1), 0);
        state.ResumeTiming();
        tb->run();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(NBYTES * 8));
}
BENCHMARK(BM_decoder_block_in_graph)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
