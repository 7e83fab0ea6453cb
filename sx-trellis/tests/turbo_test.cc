// Iterative decoding of concatenated codes, and the combined routines
// against the metrics they are meant to form.

#include <trellis_algorithms.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using V = std::vector<int>;
using F = std::vector<float>;

namespace {
// Recursive systematic code with feedback 7 and parity 5: output u*2 + p.
fsm rsc57()
{
    V ns(8), os(8);
    for (int s = 0; s < 4; s++)
        for (int u = 0; u < 2; u++) {
            // The state holds the last two feedback bits, the newer one in the high bit. From s =
            // 2 with u = 1: r1 = 1, r2 = 0, a = 0, so the next state is 1 and the output is 1 * 2
            // + 0 = 2.
            const int r1 = s >> 1, r2 = s & 1;
            const int a = u ^ r1 ^ r2;
            ns[s * 2 + u] = (a << 1) | r1;
            os[s * 2 + u] = u * 2 + (a ^ r2);
        }
    return fsm(2, 4, 4, ns, os);
}

// Accumulator over 2-bit symbols: the next state and the output are x ^ s.
fsm accumulator4()
{
    V ns(16);
    for (int s = 0; s < 4; s++)
        for (int x = 0; x < 4; x++)
            ns[s * 4 + x] = x ^ s;
    // One table serves as both next states and outputs, so each output is also the state just
    // reached: from s = 1, x = 3 gives 2 for both.
    return fsm(4, 4, 4, ns, ns);
}

// Encodes x from state st, with one output symbol per input and no closing steps, so the final
// state depends on the data. Both tables are indexed by state * I + input, and each input must be
// below I.
V run(const fsm& m, int st, const V& x)
{
    V out;
    for (int v : x) {
        // The output belongs to the state being left, so it has to be read before st moves on.
        out.push_back(m.OS()[st * m.I() + v]);
        st = m.NS()[st * m.I() + v];
    }
    return out;
}

// Parallel concatenation: a sees the data as it is, b sees it interleaved, and both start in state
// 0. The two outputs become one symbol with a's part as the high digit: with b.O() = 4, outputs 2
// and 3 give 2 * 4 + 3 = 11.
V pccc_encode(const fsm& a, const fsm& b, const interleaver& p, const V& x)
{
    V y(x.size());
    // Position j takes the element at INTER()[j]. The decoders must use the interleaver in this
    // same direction, or the two codes would disagree about which bit is which.
    for (size_t j = 0; j < x.size(); j++)
        y[j] = x[p.INTER()[j]];
    V o1 = run(a, 0, x), o2 = run(b, 0, y), out;
    for (size_t j = 0; j < x.size(); j++)
        out.push_back(o1[j] * b.O() + o2[j]);
    return out;
}

// Serial concatenation: the interleaved output symbols of a are the input symbols of b, so a.O()
// must not exceed b.I(). Only b's output is sent.
V sccc_encode(const fsm& a, const fsm& b, const interleaver& p, const V& x)
{
    V w = run(a, 0, x), y(x.size());
    for (size_t j = 0; j < x.size(); j++)
        y[j] = w[p.INTER()[j]];
    return run(b, 0, y);
}

// Points of a symbol of `bits` bits sent as that many BPSK values, most
// significant bit first.
F bpsk_table(int symbols, int bits)
{
    // Row o starts at o * bits. With 4 bits, symbol 11 becomes 1, -1, 1, 1, so for a parallel
    // symbol the first two values are those of the first code.
    F t;
    for (int o = 0; o < symbols; o++)
        for (int b = bits - 1; b >= 0; b--)
            t.push_back((o >> b) & 1 ? 1.f : -1.f);
    return t;
}

// Metrics of a perfect channel: for each sent symbol, O values that are 0 at that symbol and 1
// elsewhere. Smaller is better, as with distances.
F hard_metrics(const V& sent, int O)
{
    F m(sent.size() * O, 1.f);
    for (size_t k = 0; k < sent.size(); k++)
        m[k * O + sent[k]] = 0.f;
    return m;
}

// b must be at least as long as a; positions beyond a are not compared.
int errors(const V& a, const V& b)
{
    int e = 0;
    for (size_t i = 0; i < a.size(); i++)
        e += a[i] != b[i];
    return e;
}
} // namespace

TEST(Turbo, NoiselessRoundTripsDecodeExactly)
{
    std::mt19937 rng(5);
    const fsm f75(1, 2, V{7, 5}), rsc = rsc57(), acc = accumulator4();
    // K = 1 is the shortest block, where the interleaver can change nothing; 17 is a length that
    // is not a power of two.
    for (int K : {1, 17, 256}) {
        for (int seed : {1, 2}) {
            const interleaver p(K, seed);
            V x(K);
            for (int& v : x)
                v = rng() % 2;
            for (trellis_siso_type_t type : {TRELLIS_MIN_SUM, TRELLIS_SUM_PRODUCT}) {
                SCOPED_TRACE(::testing::Message() << "K " << K << " type " << type);
                auto fn = trellis_siso_function(type);
                V out(K);
                F m = hard_metrics(pccc_encode(f75, rsc, p, x), 16);
                // The encoders start in state 0 and are not driven to a known end, so each code
                // gets 0 as its start and -1, an open end, as its final state. The 16 metrics per
                // step cover the 4 * 4 output pairs.
                pccc_decoder(f75, 0, -1, rsc, 0, -1, p, K, 3, fn, m.data(), out.data());
                EXPECT_EQ(out, x);
                // Only the accumulator's symbols reach the channel, hence 4 metrics per step and
                // not 16.
                F s = hard_metrics(sccc_encode(f75, acc, p, x), 4);
                sccc_decoder(f75, 0, -1, acc, 0, -1, p, K, 3, fn, s.data(), out.data());
                EXPECT_EQ(out, x);
            }
        }
    }
}

// Over AWGN the bit error rate falls with Eb/N0 and with the iterations and
// lies below Viterbi decoding of the first constituent code alone.
TEST(Turbo, BitErrorRateOverGaussianNoise)
{
    const int K = 1000, blocks = 4;
    const fsm rsc = rsc57(), f75(1, 2, V{7, 5}), acc = accumulator4();
    const interleaver p(K, 11);
    const F ptable = bpsk_table(16, 4), stable = bpsk_table(4, 2), vtable = bpsk_table(4, 2);
    // Returns the bit error rate over all blocks for one setting. The generator is seeded anew on
    // each call, so decoder runs that differ in Eb/N0 or iterations see the same bits and the same
    // unit noise, and their rates can be compared with few blocks. viterbi_only ignores reps.
    auto ber = [&](bool parallel, double ebn0_db, int reps, bool viterbi_only) {
        std::mt19937 rng(parallel ? 21 : 22);
        std::normal_distribution<float> g(0.f, 1.f);
        const int D = parallel ? 4 : 2;
        // Each data bit costs four BPSK values in the parallel scheme, two from each code. In the
        // serial one it costs two, as the accumulator sends one 2-bit symbol for each one it
        // takes.
        const double rate = parallel ? 0.25 : 0.5;
        // BPSK values have energy 1, so the noise variance is 1 / (2 * rate * Eb/N0). At 1.5 dB
        // the ratio is about 1.41, which gives a sigma of about 1.19 at rate 0.25 and 0.84 at rate
        // 0.5.
        const float sigma =
            static_cast<float>(std::sqrt(1.0 / (2 * rate * std::pow(10.0, ebn0_db / 10))));
        int errs = 0;
        for (int b = 0; b < blocks; b++) {
            V x(K), out(K);
            for (int& v : x)
                v = rng() % 2;
            const V sent = parallel ? pccc_encode(rsc, rsc, p, x) : sccc_encode(f75, acc, p, x);
            const F& table = parallel ? ptable : stable;
            F rx;
            for (int s : sent)
                for (int d = 0; d < D; d++)
                    rx.push_back(table[s * D + d] + sigma * g(rng));
            // Divided by twice the variance, a squared distance is a negative log-likelihood up to
            // a constant. min_star adds probabilities in that domain, so its result depends on
            // this scale; the Viterbi calls need none, as scaling all metrics alike does not
            // change the best path.
            const float scaling = 1.f / (2 * sigma * sigma);
            if (viterbi_only && parallel) {
                // The first code alone: its systematic and parity values.
                F mine;
                // Of the four values per step, the first two come from the first code, whose
                // output is the high digit of the symbol.
                for (int k = 0; k < K; k++)
                    mine.insert(mine.end(), rx.begin() + k * 4, rx.begin() + k * 4 + 2);
                viterbi_algorithm_combined(rsc.I(), rsc.S(), rsc.O(), rsc.NS(), rsc.OS(), rsc.PS(),
                                           rsc.PI(), K, 0, -1, 2, vtable, TRELLIS_METRIC_EUCLIDEAN,
                                           mine.data(), out.data());
            } else if (viterbi_only) {
                // The outer code sent by itself at the same Eb/N0.
                const V own = run(f75, 0, x);
                F mine;
                for (int s : own)
                    for (int d = 0; d < 2; d++)
                        mine.push_back(vtable[s * 2 + d] + sigma * g(rng));
                viterbi_algorithm_combined(f75.I(), f75.S(), f75.O(), f75.NS(), f75.OS(), f75.PS(),
                                           f75.PI(), K, 0, -1, 2, vtable, TRELLIS_METRIC_EUCLIDEAN,
                                           mine.data(), out.data());
            } else if (parallel) {
                // This branch has the decoder write 16-bit symbols, the serial one int; errors()
                // takes int vectors, hence the copy.
                std::vector<int16_t> o16(K);
                pccc_decoder_combined(rsc, 0, -1, rsc, 0, -1, p, K, reps, &min_star, D, table,
                                      TRELLIS_METRIC_EUCLIDEAN, scaling, rx.data(), o16.data());
                out.assign(o16.begin(), o16.end());
            } else {
                sccc_decoder_combined(f75, 0, -1, acc, 0, -1, p, K, reps, &min_star, D, table,
                                      TRELLIS_METRIC_EUCLIDEAN, scaling, rx.data(), out.data());
            }
            errs += errors(out, x);
        }
        return errs / double(K * blocks);
    };
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "parallel" : "serial");
        // low and mid differ in Eb/N0 only, mid and one in iterations only; vit is the single code
        // at mid's Eb/N0.
        const double low = ber(parallel, 0.5, 6, false), mid = ber(parallel, 1.5, 6, false),
                     one = ber(parallel, 1.5, 1, false), vit = ber(parallel, 1.5, 0, true);
        RecordProperty(parallel ? "pccc" : "sccc",
                       ::testing::PrintToString(std::vector<double>{low, mid, one, vit}));
        EXPECT_LT(mid, low);
        EXPECT_LT(mid, one);
        EXPECT_LT(mid, vit);
        // Below 0.01 means fewer than 40 wrong bits among the 4000 decoded.
        EXPECT_LT(mid, 0.01);
    }
}

template <typename T> T sample(std::mt19937& rng);
template <> float sample<float>(std::mt19937& rng)
{
    return std::normal_distribution<float>(0.f, 1.f)(rng);
}
template <> sx_complex sample<sx_complex>(std::mt19937& rng)
{
    return {sample<float>(rng), sample<float>(rng)};
}
template <> int16_t sample<int16_t>(std::mt19937& rng)
{
    // Values from 0 to 199 keep differences small: two elements give at most 2 * 199 * 199 =
    // 79202, which a float holds exactly.
    return static_cast<int16_t>(rng() % 200);
}
template <> int32_t sample<int32_t>(std::mt19937& rng)
{
    return static_cast<int32_t>(rng() % 200);
}

// Runs calc_metric followed by viterbi_algorithm, then the combined routine on the same samples,
// and expects the same decisions. Table and samples are random and no codeword is sent, so the
// decoded symbols mean nothing; only the agreement counts.
template <typename T> void combined_equals_metrics_then_plain()
{
    std::mt19937 rng(8);
    const fsm m(1, 2, V{7, 5});
    const int K = 50, D = 2, O = m.O();
    std::vector<T> table(O * D), in(K * D);
    for (T& v : table)
        v = sample<T>(rng);
    for (T& v : in)
        v = sample<T>(rng);
    // Hard metrics are only 0 or 1, so paths often tie; equal results then also need both routines
    // to break ties alike.
    for (auto type : {TRELLIS_METRIC_EUCLIDEAN, TRELLIS_METRIC_HARD_SYMBOL}) {
        F metrics(K * O);
        for (int k = 0; k < K; k++)
            calc_metric(O, D, table, &in[k * D], &metrics[k * O], type);
        V want(K), got(K);
        viterbi_algorithm(m.I(), m.S(), O, m.NS(), m.OS(), m.PS(), m.PI(), K, 0, -1, metrics.data(),
                          want.data());
        viterbi_algorithm_combined(m.I(), m.S(), O, m.NS(), m.OS(), m.PS(), m.PI(), K, 0, -1, D,
                                   table, type, in.data(), got.data());
        EXPECT_EQ(got, want);
    }
}

TEST(CombinedRoutines, EqualTheMetricsFollowedByThePlainRoutine)
{
    combined_equals_metrics_then_plain<sx_complex>();
    combined_equals_metrics_then_plain<float>();
    combined_equals_metrics_then_plain<int32_t>();
    combined_equals_metrics_then_plain<int16_t>();

    std::mt19937 rng(9);
    const fsm m(1, 2, V{7, 5}), rsc = rsc57();
    const int K = 64;
    const F table = bpsk_table(4, 2);
    F obs(K * 2), pri(K * 2);
    for (float& v : obs)
        v = sample<float>(rng);
    for (float& v : pri)
        v = std::fabs(sample<float>(rng));
    F metrics(K * 4);
    for (int k = 0; k < K; k++)
        calc_metric(4, 2, table, &obs[k * 2], &metrics[k * 4], TRELLIS_METRIC_EUCLIDEAN);
    // With both output flags set, each step yields 2 input and 4 output values, six in all.
    F want(K * 6), got(K * 6);
    siso_algorithm(2, 4, 4, m.NS(), m.OS(), m.PS(), m.PI(), K, 0, -1, true, true, &min_star,
                   pri.data(), metrics.data(), want.data());
    siso_algorithm_combined(2, 4, 4, m.NS(), m.OS(), m.PS(), m.PI(), K, 0, -1, true, true,
                            &min_star, 2, table, TRELLIS_METRIC_EUCLIDEAN, pri.data(), obs.data(),
                            got.data());
    // Floats are compared without a tolerance, so the combined routine has to compute the same
    // metrics and combine them in the same order.
    EXPECT_EQ(got, want);

    // The concatenated decoders with scaling 1 against their plain forms.
    const interleaver p(K, 4);
    const F ptable = bpsk_table(16, 4);
    F samples(K * 4);
    for (float& v : samples)
        v = sample<float>(rng);
    F pm(K * 16);
    for (int k = 0; k < K; k++)
        calc_metric(16, 4, ptable, &samples[k * 4], &pm[k * 16], TRELLIS_METRIC_EUCLIDEAN);
    std::vector<uint8_t> a(K), b(K);
    pccc_decoder(rsc, 0, -1, rsc, 0, -1, p, K, 4, &min_star, pm.data(), a.data());
    pccc_decoder_combined(rsc, 0, -1, rsc, 0, -1, p, K, 4, &min_star, 4, ptable,
                          TRELLIS_METRIC_EUCLIDEAN, 1.f, samples.data(), b.data());
    EXPECT_EQ(a, b);
    std::vector<sx_complex> cs(K * 2);
    for (auto& v : cs)
        v = sample<sx_complex>(rng);
    // The same 16 points with neighbouring values paired into complex numbers, two per symbol
    // instead of four floats: symbol 11 becomes (1,-1), (1,1).
    std::vector<sx_complex> ctable;
    for (int o = 0; o < 16; o++)
        ctable.insert(ctable.end(),
                      {{ptable[o * 4], ptable[o * 4 + 1]}, {ptable[o * 4 + 2], ptable[o * 4 + 3]}});
    F cm(K * 16);
    for (int k = 0; k < K; k++)
        calc_metric(16, 2, ctable, &cs[k * 2], &cm[k * 16], TRELLIS_METRIC_EUCLIDEAN);
    std::vector<int16_t> c1(K), c2(K);
    // This pair runs with min in place of min_star and with 16-bit outputs, so another combination
    // of function, sample type and output type is compared.
    pccc_decoder(rsc, 0, -1, rsc, 0, -1, p, K, 4, &min, cm.data(), c1.data());
    pccc_decoder_combined(rsc, 0, -1, rsc, 0, -1, p, K, 4, &min, 2, ctable,
                          TRELLIS_METRIC_EUCLIDEAN, 1.f, cs.data(), c2.data());
    EXPECT_EQ(c1, c2);
}
