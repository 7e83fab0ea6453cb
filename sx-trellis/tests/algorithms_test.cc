/*
 * Checks the Viterbi, SISO and concatenated decoding functions directly on raw arrays, without
 * blocks or a graph. machines() supplies small state machines and all_paths() walks every input
 * sequence through them, so the right answer is known independently of the code under test. The
 * Viterbi tests price the decoded path with path_cost(), while the SISO test writes its path costs
 * to files, has an outside script reduce them and reads the expected values back. The last test
 * covers the combining functions and arguments that must be refused.
 */
#include <trellis_algorithms.h>

#include "error_text.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using V = std::vector<int>;
using F = std::vector<float>;

namespace {
const float INF = std::numeric_limits<float>::infinity();

struct machine_case {
    const char* name;
    fsm m;
    int K;
};

std::vector<machine_case> machines()
{
    std::mt19937 rng(17);
    V ns(3 * 5), os(3 * 5);
    for (size_t t = 0; t < ns.size(); t++) {
        ns[t] = rng() % 5;
        os[t] = rng() % 6;
    }
    // Whatever the constructor prints is captured and dropped, which keeps it out of the test log.
    testing::internal::CaptureStdout();
    fsm random(3, 5, 6, ns, os);
    testing::internal::GetCapturedStdout();
    return {{"G=7,5", fsm(1, 2, V{7, 5}), 10},
            {"k=2", fsm(2, 2, V{3, 1, 2, 3}), 5},
            {"ISI 4,2", fsm(4, 2), 5},
            {"phase 2,2,2", fsm(2, 2, 2), 9},
            {"random I=3 S=5", random, 6}};
}

// Every path from an allowed start: calls visit(start, inputs, states).
void all_paths(const fsm& m, int K, int S0, const std::function<void(int, const V&)>& visit)
{
    long long n = 1;
    for (int k = 0; k < K; k++)
        n *= m.I();
    V x(K);
    for (int s0 = 0; s0 < m.S(); s0++) {
        if (S0 >= 0 && s0 != S0)
            continue;
        for (long long c = 0; c < n; c++) {
            long long r = c;
            // c is read as a K-digit number in base I, with the last step as the lowest digit.
            // With I = 3, K = 3 and c = 5 this fills in 2, 1, 0 from the back, so x = {0, 1, 2}.
            for (int k = K - 1; k >= 0; k--) {
                x[k] = static_cast<int>(r % m.I());
                r /= m.I();
            }
            visit(s0, x);
        }
    }
}

// Cost of a path and its end state; INF if the path does not end in SK.
float path_cost(const fsm& m, int s0, const V& x, const float* metrics, int SK,
                std::vector<int>* outputs = nullptr)
{
    int s = s0;
    float c = 0;
    for (size_t k = 0; k < x.size(); k++) {
        // The branch number indexes both OS and NS, while metrics holds one row of O values per
        // step. With I = 2 and O = 4, input 1 in state 2 at step 3 is branch 5, priced at
        // metrics[12 + OS[5]].
        const int t = s * m.I() + x[k];
        c += metrics[k * m.O() + m.OS()[t]];
        if (outputs)
            outputs->push_back(m.OS()[t]);
        s = m.NS()[t];
    }
    return (SK < 0 || s == SK) ? c : INF;
}
} // namespace

// The decoded path costs no more than the cheapest of all paths.
TEST(ViterbiAlgorithm, FindsTheCheapestPathOfAnExhaustiveSearch)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0.f, 4.f);
    for (const machine_case& mc : machines()) {
        const fsm& m = mc.m;
        for (auto [S0, SK] : {std::pair<int, int>{0, -1}, {-1, -1}, {0, 0}, {-1, 1}, {2, 3}}) {
            SCOPED_TRACE(::testing::Message() << mc.name << " S0 " << S0 << " SK " << SK);
            for (int trial = 0; trial < 3; trial++) {
                F metrics(mc.K * m.O());
                for (float& v : metrics)
                    v = u(rng);
                float best = INF;
                // C++17 lambdas capture structured bindings only by an
                // explicit copy.
                all_paths(m, mc.K, S0, [&, SK = SK](int s0, const V& x) {
                    best = std::min(best, path_cost(m, s0, x, metrics.data(), SK));
                });
                V out(mc.K);
                viterbi_algorithm(m.I(), m.S(), m.O(), m.NS(), m.OS(), m.PS(), m.PI(), mc.K, S0, SK,
                                  metrics.data(), out.data());
                // The decoder returns inputs but no start state, so with a free start the path is
                // priced from every state and the cheapest counts. Costs are compared instead of
                // symbols because two paths may tie.
                float got = INF;
                for (int s0 = 0; s0 < m.S(); s0++)
                    if (S0 < 0 || s0 == S0)
                        got = std::min(got, path_cost(m, s0, out, metrics.data(), SK));
                if (best == INF)
                    continue; // SK unreachable in K steps
                EXPECT_NEAR(got, best, 1e-4f * best);
            }
        }
    }
}

TEST(ViterbiAlgorithm, NoiselessMetricsDecodeToTheInput)
{
    std::mt19937 rng(2);
    for (const machine_case& mc : machines()) {
        const fsm& m = mc.m;
        const int K = 200;
        V x(K);
        for (int& v : x)
            v = rng() % m.I();
        F metrics(K * m.O(), 1.f);
        int s = 0;
        for (int k = 0; k < K; k++) {
            // Only the symbol actually sent costs 0, so the true path totals exactly 0 and a path
            // that differs in even one output costs at least 1. No rounding occurs, which is why
            // the check below can ask for equality.
            metrics[k * m.O() + m.OS()[s * m.I() + x[k]]] = 0.f;
            s = m.NS()[s * m.I() + x[k]];
        }
        std::vector<uint8_t> out(K);
        viterbi_algorithm(m.I(), m.S(), m.O(), m.NS(), m.OS(), m.PS(), m.PI(), K, 0, s,
                          metrics.data(), out.data());
        // Codes whose different inputs give equal outputs cannot be told
        // apart: the decoded path must be as cheap (zero cost).
        EXPECT_EQ(path_cost(m, 0, V(out.begin(), out.end()), metrics.data(), s), 0.f) << mc.name;
        if (std::string(mc.name).find("random") == std::string::npos) {
            EXPECT_EQ(V(out.begin(), out.end()), x) << mc.name;
        }
    }
}

// Posteriors against brute force: least path cost (min) and
// -logsumexp (min*) of the paths with each symbol at each step.
TEST(SisoAlgorithm, PosteriorsOfEveryLayoutAgainstBruteForce)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.f, 3.f);
    struct siso_case {
        fsm m;
        const char* name;
        int K, S0, SK;
        F pi, po;
    };
    std::vector<siso_case> cases;
    F costs;
    V syms, dims;
    for (const machine_case& mc : machines())
        for (auto [S0, SK] : {std::pair<int, int>{0, -1}, {-1, -1}, {1, 0}}) {
            const fsm& m = mc.m;
            const int K = std::min(mc.K, 6), I = m.I(), O = m.O();
            F pi(K * I), po(K * O);
            for (float& v : pi)
                v = u(rng);
            for (float& v : po)
                v = u(rng);
            size_t before = costs.size();
            all_paths(m, K, S0, [&, SK = SK](int s0, const V& x) {
                float c = 0;
                int s = s0;
                V outs;
                for (int k = 0; k < K; k++) {
                    const int t = s * I + x[k];
                    c += pi[k * I + x[k]] + po[k * O + m.OS()[t]];
                    outs.push_back(m.OS()[t]);
                    s = m.NS()[t];
                }
                // Leaving before anything is stored keeps costs and syms in step, with 2 * K
                // symbols (K inputs, then K outputs) for each cost.
                if (SK >= 0 && s != SK)
                    return;
                costs.push_back(c);
                syms.insert(syms.end(), x.begin(), x.end());
                syms.insert(syms.end(), outs.begin(), outs.end());
            });
            if (costs.size() == before)
                continue; // SK cannot be reached from S0 in K steps
            // This row tells how to cut the flat files into cases. dims and cases must grow
            // together, because the results are later matched to cases purely by order.
            dims.insert(dims.end(), {K, I, O, static_cast<int>(costs.size() - before)});
            cases.push_back({m, mc.name, K, S0, SK, pi, po});
        }
    sxtest::write_vector("siso_paths.f32", costs);
    sxtest::write_vector("siso_syms.i32", syms);
    sxtest::write_vector("siso_dims.i32", dims);
    sxtest::run_oracle("siso.py");
    const F minsum = sxtest::read_vector<float>("siso_minsum.f32");
    const F minstar = sxtest::read_vector<float>("siso_minstar.f32");
    size_t pos = 0;
    for (const siso_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " S0 " << c.S0 << " SK " << c.SK);
        const fsm& m = c.m;
        const int K = c.K, I = m.I(), O = m.O();
        for (auto [type, want, tol] :
             {std::tuple<trellis_siso_type_t, const F*, float>{TRELLIS_MIN_SUM, &minsum, 1e-4f},
              {TRELLIS_SUM_PRODUCT, &minstar, 2e-4f}}) {
            for (auto [posti, posto] :
                 {std::pair<bool, bool>{true, true}, {true, false}, {false, true}}) {
                const int w = (posti ? I : 0) + (posto ? O : 0);
                F post(K * w);
                siso_algorithm(I, m.S(), O, m.NS(), m.OS(), m.PS(), m.PI(), K, c.S0, c.SK, posti,
                               posto, trellis_siso_function(type), c.pi.data(), c.po.data(),
                               post.data());
                for (int k = 0; k < K; k++) {
                    const float* g = &post[k * w];
                    const float* e = &(*want)[pos + k * (I + O)];
                    int col = 0;
                    auto expect = [&, type = type, tol = tol](float want_v, const char* what,
                                                              int sym) {
                        // Infinity is expected where no allowed path carries the symbol at that
                        // step: from state 0 with I = 2, step 0 reaches at most two of four
                        // outputs. Infinities need their own check because their difference is
                        // NaN.
                        if (std::isinf(want_v))
                            ASSERT_TRUE(std::isinf(g[col])) << what << " " << sym;
                        else
                            ASSERT_NEAR(g[col], want_v, tol * (1 + std::fabs(want_v)))
                                << type << " step " << k << " " << what << " " << sym;
                        col++;
                    };
                    if (posti) {
                        for (int x = 0; x < I; x++)
                            expect(e[x], "in", x);
                    }
                    if (posto) {
                        for (int o = 0; o < O; o++)
                            expect(e[I + o], "out", o);
                    }
                }
            }
        }
        // A case takes K * (I + O) values, 36 for K = 6, I = 2 and O = 4. The size check after the
        // loop fails if the results were laid out for other cases than these.
        pos += static_cast<size_t>(K) * (I + O);
    }
    EXPECT_EQ(pos, minsum.size());
}

TEST(TrellisAlgorithms, CombiningFunctionsAndRefusals)
{
    EXPECT_EQ(min(2.f, 3.f), 2.f);
    // min* is the smaller value minus log(1 + exp(-|a - b|)): costs 2 and 3 give about 1.687, and
    // equal costs lose log 2.
    EXPECT_FLOAT_EQ(min_star(2.f, 3.f), 2.f - std::log1p(std::exp(-1.f)));
    EXPECT_FLOAT_EQ(min_star(1.f, 1.f), 1.f - std::log(2.f));
    // Infinity marks an impossible path, so it must leave the other value unchanged, and two
    // infinities must not become NaN through their difference.
    EXPECT_EQ(min_star(INF, 5.f), 5.f);
    EXPECT_EQ(min_star(INF, INF), INF);
    EXPECT_EQ(trellis_siso_function(TRELLIS_MIN_SUM), &min);
    EXPECT_EQ(trellis_siso_function(TRELLIS_SUM_PRODUCT), &min_star);
    EXPECT_THROW(trellis_siso_function(trellis_siso_type_t(202)), std::invalid_argument);

    const fsm m(1, 2, V{7, 5});
    F metrics(4 * 4, 0.f);
    V out(4);
    EXPECT_THROW(viterbi_algorithm(m.I(), m.S(), m.O(), m.NS(), m.OS(), m.PS(), m.PI(), 4, 4, -1,
                                   metrics.data(), out.data()),
                 std::invalid_argument);
    EXPECT_THROW(viterbi_algorithm(m.I(), m.S(), m.O(), m.NS(), m.OS(), m.PS(), m.PI(), 4, 0, 4,
                                   metrics.data(), out.data()),
                 std::invalid_argument);
    F post(4 * 6);
    EXPECT_THROW(siso_algorithm(m.I(), m.S(), m.O(), m.NS(), m.OS(), m.PS(), m.PI(), 4, 0, -1, true,
                                true, nullptr, metrics.data(), metrics.data(), post.data()),
                 std::invalid_argument);
    // A length of 3 against K = 4 has to be refused before any metric is read: two codes of 4
    // outputs would need 16 metrics per step, 64 in all, and the buffer holds 16.
    const interleaver i3(3, V{0, 1, 2});
    EXPECT_THROW(pccc_decoder(m, 0, -1, m, 0, -1, i3, 4, 1, &min, metrics.data(), out.data()),
                 std::invalid_argument);
    EXPECT_THROW(sccc_decoder(m, 0, -1, fsm(2, 3), 0, -1, interleaver(4, 1), 4, 1, &min,
                              metrics.data(), out.data()),
                 std::invalid_argument); // O1 = 4 > I2 = 2
}
