/*
 * Decodes trellis codes by adding costs along paths through a state machine, with float infinity
 * as the cost of what cannot happen. The hard decoder keeps the cheapest way into each state and
 * walks back from the end, while the soft decoder combines forward and backward costs into
 * posteriors for inputs and outputs. The two concatenated decoders run that soft decoder on each
 * of two machines in turn, pass on only what each run added, and reorder it through the
 * interleaver. The variants that take samples first turn the whole block into metrics and then
 * call the metric versions. Working arrays are local to a call, and the explicit instantiations at
 * the end fix which element types can be linked.
 */
#include "trellis_algorithms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {
// Cost of an impossible state, symbol or path. Adding a finite cost leaves it infinite and a
// minimum passes over it, so impossible branches need no separate flag.
const float INF = std::numeric_limits<float>::infinity();

// Negative S0 and SK mean a free start or end, so only the upper bound is tested. K = 0 passes,
// and the loops over steps then do nothing.
void check_run(int S, int K, int S0, int SK)
{
    if (K < 0)
        throw std::invalid_argument("trellis decoder: K must not be negative");
    if (S0 >= S || SK >= S)
        throw std::invalid_argument("trellis decoder: state out of range");
}

// Subtracts the smallest of v[0 .. n-1] from each, so that it becomes 0.
void shift(float* v, int n)
{
    // For example {3, 5, INF} becomes {0, 2, INF}: differences are kept and impossible entries
    // stay impossible.
    float m = INF;
    for (int i = 0; i < n; i++)
        m = std::min(m, v[i]);
    // When all entries are infinite there is nothing to normalise, and INF - INF would put NaN
    // into every later sum.
    if (m == INF || m == -INF)
        return;
    for (int i = 0; i < n; i++)
        v[i] -= m;
}

// Index of the first smallest value.
int argmin(const float* v, int n)
{
    // The strict comparison below keeps the lowest index on a tie, and gives 0 when all values are
    // infinite.
    int best = 0;
    for (int i = 1; i < n; i++)
        if (v[i] < v[best])
            best = i;
    return best;
}

// Extrinsic part of a posterior: what remains once the prior is taken out
// (an impossible symbol stays impossible).
float extrinsic(float post, float prior)
{
    // An infinite prior makes the posterior infinite too, as the prior is a term of each path in
    // it. Subtracting the two would give NaN, hence the test on post.
    return post == INF ? INF : post - prior;
}

// The predecessor lists flattened for the inner loops: the transitions into
// state s are entries off[s] .. off[s+1]-1 of from (the state) and trans
// (its transition index p*I + i), in PS order.
struct predecessors {
    // off has S + 1 entries, so off[s + 1] exists for the last state as well. A state that nothing
    // leads into has off[s] == off[s + 1].
    std::vector<int> off, from, trans, input;
    predecessors(int I, int S, const std::vector<std::vector<int>>& PS,
                 const std::vector<std::vector<int>>& PI)
        : off(S + 1, 0)
    {
        for (int s = 0; s < S; s++) {
            for (size_t j = 0; j < PS[s].size(); j++) {
                from.push_back(PS[s][j]);
                trans.push_back(PS[s][j] * I + PI[s][j]);
                input.push_back(PI[s][j]);
            }
            off[s + 1] = static_cast<int>(from.size());
        }
    }
};

// The two usual combiners are types rather than pointers, so that siso() is instantiated for each
// and the call can be inlined in its innermost loops.
struct min_fn {
    float operator()(float a, float b) const { return std::min(a, b); }
};
struct min_star_fn {
    float operator()(float a, float b) const { return min_star(a, b); }
};
// Fallback for a caller's own function, called through the pointer for each branch. It has to
// treat INF as neutral, since the accumulators in siso() start there.
struct any_fn {
    trellis_combine_t fn;
    float operator()(float a, float b) const { return fn(a, b); }
};

// Forward-backward pass over the block. alpha[k*S + s] is the combined cost of reaching s before
// step k, and beta[k*S + s] that of finishing from s at that point. A posterior for step k joins
// alpha at k, the branch cost and beta at k + 1, so both recursions must be complete before the
// last loop. Memory grows as 2*(K + 1)*S floats.
template <typename F>
void siso(F fn, int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS,
          const predecessors& P, int K, int S0, int SK, bool POSTI, bool POSTO, const float* priori,
          const float* prioro, float* post)
{
    std::vector<float> alpha(static_cast<size_t>(K + 1) * S), beta(static_cast<size_t>(K + 1) * S);
    for (int s = 0; s < S; s++) {
        // A free start gives all states cost 0, while a fixed one leaves a single finite entry.
        // The last row of beta is set the same way from SK.
        alpha[s] = (S0 < 0 || s == S0) ? 0.f : INF;
        beta[static_cast<size_t>(K) * S + s] = (SK < 0 || s == SK) ? 0.f : INF;
    }
    for (int k = 0; k < K; k++) {
        const float* a = &alpha[static_cast<size_t>(k) * S];
        float* next = &alpha[static_cast<size_t>(k + 1) * S];
        const float* pi = priori + static_cast<size_t>(k) * I;
        const float* po = prioro + static_cast<size_t>(k) * O;
        for (int s = 0; s < S; s++) {
            // A state without predecessors, or with only impossible ones, keeps this value and so
            // drops out of the following steps.
            float acc = INF;
            for (int j = P.off[s]; j < P.off[s + 1]; j++)
                acc = fn(acc, a[P.from[j]] + pi[P.input[j]] + po[OS[P.trans[j]]]);
            next[s] = acc;
        }
        // One constant taken from all states of a step leaves their differences alone, and the
        // shift of the soft outputs removes it in the end. Without it the costs would grow with K
        // and lose precision as floats.
        shift(next, S);
    }
    // The backward recursion runs from the last step down, because row k is built from row k + 1.
    // It follows transitions out of a state, so NS serves directly and the predecessor lists are
    // not needed.
    for (int k = K - 1; k >= 0; k--) {
        const float* b = &beta[static_cast<size_t>(k + 1) * S];
        float* cur = &beta[static_cast<size_t>(k) * S];
        const float* pi = priori + static_cast<size_t>(k) * I;
        const float* po = prioro + static_cast<size_t>(k) * O;
        for (int s = 0; s < S; s++) {
            float acc = INF;
            for (int i = 0; i < I; i++)
                acc = fn(acc, b[NS[s * I + i]] + pi[i] + po[OS[s * I + i]]);
            cur[s] = acc;
        }
        shift(cur, S);
    }
    // Stride of post: with I = 2, O = 4 and both outputs wanted, each step takes 6 floats, the
    // inputs at 0 .. 1 and the outputs at 2 .. 5.
    const int m = (POSTI ? I : 0) + (POSTO ? O : 0);
    std::vector<float> in_acc(I), out_acc(O);
    for (int k = 0; k < K; k++) {
        const float* a = &alpha[static_cast<size_t>(k) * S];
        const float* b = &beta[static_cast<size_t>(k + 1) * S];
        const float* pi = priori + static_cast<size_t>(k) * I;
        const float* po = prioro + static_cast<size_t>(k) * O;
        std::fill(in_acc.begin(), in_acc.end(), INF);
        std::fill(out_acc.begin(), out_acc.end(), INF);
        // Separate passes, so that neither carries the other's work.
        if (POSTI)
            for (int s = 0; s < S; s++)
                for (int i = 0; i < I; i++) {
                    const int t = s * I + i;
                    // Cost before the step, branch cost and cost after it. With a = 1, pi = 0, po
                    // = 2 and b = 0.5 this path adds 3.5. The priors are included, so a caller
                    // that iterates has to take them out again.
                    in_acc[i] = fn(in_acc[i], a[s] + pi[i] + po[OS[t]] + b[NS[t]]);
                }
        if (POSTO)
            for (int s = 0; s < S; s++)
                for (int i = 0; i < I; i++) {
                    const int t = s * I + i;
                    // Transitions that emit the same output are combined in one entry; an output
                    // that no transition emits stays at INF.
                    out_acc[OS[t]] = fn(out_acc[OS[t]], a[s] + pi[i] + po[OS[t]] + b[NS[t]]);
                }
        float* p = post + static_cast<size_t>(k) * m;
        if (POSTI) {
            shift(in_acc.data(), I);
            std::copy(in_acc.begin(), in_acc.end(), p);
            p += I;
        }
        if (POSTO) {
            shift(out_acc.data(), O);
            std::copy(out_acc.begin(), out_acc.end(), p);
        }
    }
}

// Picks the instantiation of siso() by comparing the function's address. The choice affects speed,
// as all three branches run the same algorithm. The caller must already have checked K and the
// states.
void siso_dispatch(trellis_combine_t fn, int I, int S, int O, const std::vector<int>& NS,
                   const std::vector<int>& OS, const predecessors& P, int K, int S0, int SK,
                   bool POSTI, bool POSTO, const float* priori, const float* prioro, float* post)
{
    if (!POSTI && !POSTO)
        throw std::invalid_argument("Not both POSTI and POSTO can be false.");
    if (!fn)
        throw std::invalid_argument("trellis decoder: no combining function");
    if (fn == &min)
        siso(min_fn(), I, S, O, NS, OS, P, K, S0, SK, POSTI, POSTO, priori, prioro, post);
    else if (fn == &min_star)
        siso(min_star_fn(), I, S, O, NS, OS, P, K, S0, SK, POSTI, POSTO, priori, prioro, post);
    else
        siso(any_fn{fn}, I, S, O, NS, OS, P, K, S0, SK, POSTI, POSTO, priori, prioro, post);
}

// K*O metrics of K*D samples, multiplied by scaling.
template <typename T>
std::vector<float> sample_metrics(int O, int D, const std::vector<T>& TABLE,
                                  trellis_metric_type_t TYPE, int K, const T* in, float scaling)
{
    // O and D are tested before the product, since a negative value converted to size_t would
    // become a huge size.
    if (D < 1 || O < 1 || TABLE.size() < static_cast<size_t>(O) * static_cast<size_t>(D))
        throw std::invalid_argument("trellis decoder: TABLE must hold O*D elements, D >= 1");
    std::vector<float> m(static_cast<size_t>(K) * O);
    for (int k = 0; k < K; k++)
        calc_metric(O, D, TABLE, in + static_cast<size_t>(k) * D, &m[static_cast<size_t>(k) * O],
                    TYPE);
    // A factor of 1 would leave the metrics as they are, so that pass is skipped.
    if (scaling != 1.f)
        for (float& v : m)
            v *= scaling;
    return m;
}

// Common preconditions of both concatenated decoders, tested before any array is sized. The same K
// applies to both machines, because each takes one symbol per step.
void check_concatenated(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                        const interleaver& INTERLEAVER, int K, int repetitions,
                        trellis_combine_t fn)
{
    check_run(FSM1.S(), K, ST10, ST1K);
    check_run(FSM2.S(), K, ST20, ST2K);
    if (INTERLEAVER.K() != K)
        throw std::invalid_argument("trellis decoder: interleaver length differs from K");
    // The decisions are read from the posteriors of the last iteration. With no iteration those
    // arrays would still hold zeros and each decision would be symbol 0.
    if (repetitions < 1)
        throw std::invalid_argument("trellis decoder: repetitions must be at least 1");
    if (!fn)
        throw std::invalid_argument("trellis decoder: no combining function");
}
} // namespace

float min(float a, float b)
{
    return a < b ? a : b;
}

float min_star(float a, float b)
{
    const float m = a < b ? a : b;
    const float d = std::fabs(a - b);
    // Both infinite (d not a number) or one infinite: the other wins whole.
    // Beyond 24 the correction (below 4e-11) is lost in the rounding of m.
    if (!(d < 24.f))
        return m;
    // The result lies below the smaller cost because two ways to the same event are likelier than
    // one. For a = 2 and b = 3, d is 1 and the correction log1p(0.368) is about 0.313, giving
    // 1.687.
    return m - std::log1p(std::exp(-d));
}

trellis_combine_t trellis_siso_function(trellis_siso_type_t type)
{
    // The addresses returned here are the ones siso_dispatch() compares with, so a function
    // obtained this way gets an inlined instantiation.
    if (type == TRELLIS_MIN_SUM)
        return &min;
    if (type == TRELLIS_SUM_PRODUCT)
        return &min_star;
    throw std::invalid_argument("trellis: SISO_TYPE must be 200 (min) or 201 (min_star)");
}

// Runs forward over the steps, keeping for each state the cheapest way in, then follows the stored
// choices back from the final state. Transitions come from PS and PI, so NS is not used. A full
// K*S table of choices is kept, as the path is known only once the last step is done.
template <typename T>
void viterbi_algorithm(int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS,
                       const std::vector<std::vector<int>>& PS,
                       const std::vector<std::vector<int>>& PI, int K, int S0, int SK,
                       const float* in, T* out)
{
    (void)NS;
    check_run(S, K, S0, SK);
    const predecessors P(I, S, PS, PI);
    std::vector<float> alpha(S), next(S);
    // Entries are indices into the flattened predecessor lists, not states: one number gives both
    // the previous state and the input.
    std::vector<int> trace(static_cast<size_t>(K) * S, 0);
    for (int s = 0; s < S; s++)
        alpha[s] = (S0 < 0 || s == S0) ? 0.f : INF;
    const int* off = P.off.data();
    const int* from = P.from.data();
    const int* trans = P.trans.data();
    const int* os = OS.data();
    for (int k = 0; k < K; k++) {
        const float* m = in + static_cast<size_t>(k) * O;
        int* tr = &trace[static_cast<size_t>(k) * S];
        float lowest = INF;
        for (int s = 0; s < S; s++) {
            float best = INF;
            // If no way in has a finite cost, the first predecessor is recorded. For a state
            // without predecessors this equals off[s + 1], which the walk back recognises.
            int choice = off[s];
            for (int j = off[s]; j < off[s + 1]; j++) {
                const float c = alpha[from[j]] + m[os[trans[j]]];
                // Strict, so that the first predecessor in PS order wins a tie.
                if (c < best) {
                    best = c;
                    choice = j;
                }
            }
            next[s] = best;
            tr[s] = choice;
            lowest = std::min(lowest, best);
        }
        // Keeps the costs near 0 over long blocks without changing any comparison. If all states
        // are unreachable the subtraction would make NaN, so it is left out.
        if (lowest < INF)
            for (int s = 0; s < S; s++)
                next[s] -= lowest;
        // next becomes the costs before the following step, and the old array is fully overwritten
        // there.
        alpha.swap(next);
    }
    // A given final state is used whatever its cost, even when no path from the start reaches it.
    int s = SK >= 0 ? SK : argmin(alpha.data(), S);
    for (int k = K - 1; k >= 0; k--) {
        const int j = trace[static_cast<size_t>(k) * S + s];
        // s does not change here, so all earlier steps meet the same empty list and also write 0.
        if (j >= P.off[s + 1]) { // a state nothing leads into: no path
            out[k] = 0;
            continue;
        }
        // The remainder recovers the input from p*I + i: with I = 2, transition 7 gives input 1
        // and the walk goes on from state 3.
        out[k] = static_cast<T>(trans[j] % I);
        s = from[j];
    }
}

template <typename Ti, typename To>
void viterbi_algorithm_combined(int I, int S, int O, const std::vector<int>& NS,
                                const std::vector<int>& OS, const std::vector<std::vector<int>>& PS,
                                const std::vector<std::vector<int>>& PI, int K, int S0, int SK,
                                int D, const std::vector<Ti>& TABLE, trellis_metric_type_t TYPE,
                                const Ti* in, To* out)
{
    // Metrics for all K steps are formed before decoding starts, K*O floats in memory. A common
    // positive factor would not change which path is cheapest, so no scaling is offered.
    const std::vector<float> m = sample_metrics(O, D, TABLE, TYPE, K, in, 1.f);
    viterbi_algorithm(I, S, O, NS, OS, PS, PI, K, S0, SK, m.data(), out);
}

void siso_algorithm(int I, int S, int O, const std::vector<int>& NS, const std::vector<int>& OS,
                    const std::vector<std::vector<int>>& PS,
                    const std::vector<std::vector<int>>& PI, int K, int S0, int SK, bool POSTI,
                    bool POSTO, trellis_combine_t fn, const float* priori, const float* prioro,
                    float* post)
{
    // siso_dispatch() does not look at K or the states, so they are checked before the arrays are
    // indexed with them.
    check_run(S, K, S0, SK);
    const predecessors P(I, S, PS, PI);
    siso_dispatch(fn, I, S, O, NS, OS, P, K, S0, SK, POSTI, POSTO, priori, prioro, post);
}

template <typename T>
void siso_algorithm_combined(int I, int S, int O, const std::vector<int>& NS,
                             const std::vector<int>& OS, const std::vector<std::vector<int>>& PS,
                             const std::vector<std::vector<int>>& PI, int K, int S0, int SK,
                             bool POSTI, bool POSTO, trellis_combine_t fn, int D,
                             const std::vector<T>& TABLE, trellis_metric_type_t TYPE,
                             const float* priori, const T* observations, float* post)
{
    // The metrics take the place of the output priors; input priors still come from the caller.
    const std::vector<float> m = sample_metrics(O, D, TABLE, TYPE, K, observations, 1.f);
    siso_algorithm(I, S, O, NS, OS, PS, PI, K, S0, SK, POSTI, POSTO, fn, priori, m.data(), post);
}

// Each iteration runs FSM1 and then FSM2. They exchange two kinds of belief: about the inputs,
// reordered by the interleaver, and about the outputs, which meet in the joint metric of the same
// step and so need no reordering.
template <typename T>
void pccc_decoder(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                  const interleaver& INTERLEAVER, int K, int repetitions, trellis_combine_t fn,
                  const float* metrics, T* out)
{
    check_concatenated(FSM1, ST10, ST1K, FSM2, ST20, ST2K, INTERLEAVER, K, repetitions, fn);
    if (FSM1.I() != FSM2.I())
        throw std::invalid_argument("pccc_decoder: both machines must take the same inputs");
    const int I = FSM1.I(), O1 = FSM1.O(), O2 = FSM2.O();
    const int* INTER = INTERLEAVER.INTER().data();
    const int* DEINTER = INTERLEAVER.DEINTER().data();
    const predecessors P1(I, FSM1.S(), FSM1.PS(), FSM1.PI());
    const predecessors P2(I, FSM2.S(), FSM2.PS(), FSM2.PI());
    const size_t KI = static_cast<size_t>(K) * I;
    std::vector<float> ext1(KI, 0.f), ext2(KI, 0.f); // input extrinsics, in each machine's order
    // All zero means no preference, so in the first iteration FSM1 works from the channel metrics
    // alone.
    std::vector<float> exto1(static_cast<size_t>(K) * O1, 0.f),
        exto2(static_cast<size_t>(K) * O2, 0.f);
    std::vector<float> pri(KI), pro1(exto1.size()), pro2(exto2.size());
    std::vector<float> post1(static_cast<size_t>(K) * (I + O1)),
        post2(static_cast<size_t>(K) * (I + O2));
    for (int r = 0; r < repetitions; r++) {
        // FSM1: its outputs' priors are the channel metrics with FSM2's
        // output beliefs at the same step folded out.
        for (int k = 0; k < K; k++) {
            // Metrics of step k as an O1 by O2 table. With O2 = 4 the pair o1 = 1, o2 = 2 is entry
            // 6. Combining over o2 leaves one cost for each o1.
            const float* m = metrics + static_cast<size_t>(k) * O1 * O2;
            for (int o1 = 0; o1 < O1; o1++) {
                float acc = INF;
                for (int o2 = 0; o2 < O2; o2++)
                    acc = fn(acc, m[o1 * O2 + o2] + exto2[static_cast<size_t>(k) * O2 + o2]);
                pro1[static_cast<size_t>(k) * O1 + o1] = acc;
            }
            // FSM2 read input k at its step DEINTER[k]. With INTER = {2, 0, 1}, DEINTER is {1, 2,
            // 0}, so input 0 takes the belief FSM2 formed at step 1.
            for (int x = 0; x < I; x++)
                pri[static_cast<size_t>(k) * I + x] = ext2[static_cast<size_t>(DEINTER[k]) * I + x];
        }
        siso_dispatch(fn, I, FSM1.S(), O1, FSM1.NS(), FSM1.OS(), P1, K, ST10, ST1K, true, true,
                      pri.data(), pro1.data(), post1.data());
        // Only what FSM1 added is handed on. If its priors stayed in, FSM2 would get its own
        // earlier beliefs back and count them again as new evidence.
        for (int k = 0; k < K; k++) {
            const float* p = &post1[static_cast<size_t>(k) * (I + O1)];
            for (int x = 0; x < I; x++)
                ext1[k * I + x] = extrinsic(p[x], pri[k * I + x]);
            for (int o = 0; o < O1; o++)
                exto1[k * O1 + o] = extrinsic(p[I + o], pro1[k * O1 + o]);
            // Taking out the prior moves the smallest value away from 0, so it is restored;
            // otherwise offsets could build up over the iterations.
            shift(&ext1[k * I], I);
            shift(&exto1[k * O1], O1);
        }
        // FSM2 reads the input in interleaved order.
        for (int k = 0; k < K; k++) {
            // The same table combined over o1 this time, with the output beliefs FSM1 has just
            // produced in this iteration.
            const float* m = metrics + static_cast<size_t>(k) * O1 * O2;
            for (int o2 = 0; o2 < O2; o2++) {
                float acc = INF;
                for (int o1 = 0; o1 < O1; o1++)
                    acc = fn(acc, m[o1 * O2 + o2] + exto1[static_cast<size_t>(k) * O1 + o1]);
                pro2[static_cast<size_t>(k) * O2 + o2] = acc;
            }
            // The opposite mapping to the one before FSM1: step k of FSM2 reads input INTER[k].
            for (int x = 0; x < I; x++)
                pri[static_cast<size_t>(k) * I + x] = ext1[static_cast<size_t>(INTER[k]) * I + x];
        }
        siso_dispatch(fn, I, FSM2.S(), O2, FSM2.NS(), FSM2.OS(), P2, K, ST20, ST2K, true, true,
                      pri.data(), pro2.data(), post2.data());
        // pri and pro2 still hold the priors of this run, which is what has to be subtracted. ext2
        // stays in FSM2's order until it is read through DEINTER.
        for (int k = 0; k < K; k++) {
            const float* p = &post2[static_cast<size_t>(k) * (I + O2)];
            for (int x = 0; x < I; x++)
                ext2[k * I + x] = extrinsic(p[x], pri[k * I + x]);
            for (int o = 0; o < O2; o++)
                exto2[k * O2 + o] = extrinsic(p[I + o], pro2[k * O2 + o]);
            shift(&ext2[k * I], I);
            shift(&exto2[k * O2], O2);
        }
    }
    // FSM2's input posterior holds both machines' knowledge of each symbol.
    for (int k = 0; k < K; k++)
        out[k] = static_cast<T>(argmin(&post2[static_cast<size_t>(DEINTER[k]) * (I + O2)], I));
}

// Each iteration decodes the inner machine FSM2 first, since only it sees the channel metrics, and
// then the outer machine FSM1, whose output beliefs become the inner input priors of the next
// iteration.
template <typename T>
void sccc_decoder(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                  const interleaver& INTERLEAVER, int K, int repetitions, trellis_combine_t fn,
                  const float* metrics, T* out)
{
    check_concatenated(FSM1, ST10, ST1K, FSM2, ST20, ST2K, INTERLEAVER, K, repetitions, fn);
    const int I1 = FSM1.I(), O1 = FSM1.O(), I2 = FSM2.I(), O2 = FSM2.O();
    // An outer output is used unchanged as an inner input, so each value below O1 must be a valid
    // input of FSM2.
    if (O1 > I2)
        throw std::invalid_argument("sccc_decoder: FSM1 outputs exceed FSM2 inputs (O1 > I2)");
    const int* INTER = INTERLEAVER.INTER().data();
    const int* DEINTER = INTERLEAVER.DEINTER().data();
    const predecessors P1(I1, FSM1.S(), FSM1.PS(), FSM1.PI());
    const predecessors P2(I2, FSM2.S(), FSM2.PS(), FSM2.PI());
    std::vector<float> exto1(static_cast<size_t>(K) * O1, 0.f); // outer output extrinsics
    std::vector<float> ext2(static_cast<size_t>(K) * I2, 0.f);  // inner input extrinsics
    std::vector<float> pri2(ext2.size()), post2(ext2.size());
    // pri1 stays zero throughout: nothing is known beforehand about the outer inputs. pro1 carries
    // all the evidence FSM1 receives.
    std::vector<float> pri1(static_cast<size_t>(K) * I1, 0.f), pro1(exto1.size());
    std::vector<float> post1(static_cast<size_t>(K) * (I1 + O1));
    for (int r = 0; r < repetitions; r++) {
        // Inner step j takes outer output INTER[j]; inputs the outer code
        // cannot emit are impossible.
        for (int j = 0; j < K; j++)
            for (int x = 0; x < I2; x++)
                pri2[static_cast<size_t>(j) * I2 + x] =
                    x < O1 ? exto1[static_cast<size_t>(INTER[j]) * O1 + x] : INF;
        // metrics serve directly as output priors. The inner output posteriors are not wanted, so
        // post2 holds just I2 floats per step.
        siso_dispatch(fn, I2, FSM2.S(), O2, FSM2.NS(), FSM2.OS(), P2, K, ST20, ST2K, true, false,
                      pri2.data(), metrics, post2.data());
        // Inputs from O1 upwards had an infinite prior and stay infinite here; the copy into pro1
        // leaves them out.
        for (size_t t = 0; t < ext2.size(); t++)
            ext2[t] = extrinsic(post2[t], pri2[t]);
        // Outer step p was carried by inner step DEINTER[p]. Rows are I2 wide on the inner side
        // and O1 wide on the outer one, so the two strides differ.
        for (int p = 0; p < K; p++) {
            for (int o = 0; o < O1; o++)
                pro1[static_cast<size_t>(p) * O1 + o] =
                    ext2[static_cast<size_t>(DEINTER[p]) * I2 + o];
            shift(&pro1[static_cast<size_t>(p) * O1], O1);
        }
        siso_dispatch(fn, I1, FSM1.S(), O1, FSM1.NS(), FSM1.OS(), P1, K, ST10, ST1K, true, true,
                      pri1.data(), pro1.data(), post1.data());
        // The output values follow the I1 input values in each row of post1, hence the offset I1.
        // Subtracting pro1 leaves what the outer code itself adds.
        for (int p = 0; p < K; p++) {
            for (int o = 0; o < O1; o++)
                exto1[static_cast<size_t>(p) * O1 + o] =
                    extrinsic(post1[static_cast<size_t>(p) * (I1 + O1) + I1 + o],
                              pro1[static_cast<size_t>(p) * O1 + o]);
            shift(&exto1[static_cast<size_t>(p) * O1], O1);
        }
    }
    // FSM1 runs in the original order, so the decisions need no deinterleaving, unlike those of
    // the parallel decoder.
    for (int k = 0; k < K; k++)
        out[k] = static_cast<T>(argmin(&post1[static_cast<size_t>(k) * (I1 + O1)], I1));
}

template <typename Ti, typename To>
void pccc_decoder_combined(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                           const interleaver& INTERLEAVER, int K, int repetitions,
                           trellis_combine_t fn, int D, const std::vector<Ti>& TABLE,
                           trellis_metric_type_t TYPE, float scaling, const Ti* in, To* out)
{
    // One metric for each pair of outputs, so TABLE needs O1*O2*D elements, ordered with the FSM2
    // output running fastest.
    const std::vector<float> m =
        sample_metrics(FSM1.O() * FSM2.O(), D, TABLE, TYPE, K, in, scaling);
    pccc_decoder(FSM1, ST10, ST1K, FSM2, ST20, ST2K, INTERLEAVER, K, repetitions, fn, m.data(),
                 out);
}

template <typename Ti, typename To>
void sccc_decoder_combined(const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
                           const interleaver& INTERLEAVER, int K, int repetitions,
                           trellis_combine_t fn, int D, const std::vector<Ti>& TABLE,
                           trellis_metric_type_t TYPE, float scaling, const Ti* in, To* out)
{
    // Only the inner machine's outputs reach the channel, so there are O2 metrics per step
    // whatever FSM1 emits.
    const std::vector<float> m = sample_metrics(FSM2.O(), D, TABLE, TYPE, K, in, scaling);
    sccc_decoder(FSM1, ST10, ST1K, FSM2, ST20, ST2K, INTERLEAVER, K, repetitions, fn, m.data(),
                 out);
}

// Parameter types shared by the instantiations below. They must match the definitions exactly, so
// a changed signature has to be changed here too.
#define TRELLIS_HEAD                                                                               \
    int, int, int, const std::vector<int>&, const std::vector<int>&,                               \
        const std::vector<std::vector<int>>&, const std::vector<std::vector<int>>&, int, int, int
#define TRELLIS_CONCAT                                                                             \
    const fsm&, int, int, const fsm&, int, int, const interleaver&, int, int, trellis_combine_t

#define TRELLIS_VITERBI_COMBINED(Ti)                                                               \
    template void viterbi_algorithm_combined<Ti, uint8_t>(                                         \
        TRELLIS_HEAD, int, const std::vector<Ti>&, trellis_metric_type_t, const Ti*, uint8_t*);    \
    template void viterbi_algorithm_combined<Ti, int16_t>(                                         \
        TRELLIS_HEAD, int, const std::vector<Ti>&, trellis_metric_type_t, const Ti*, int16_t*);    \
    template void viterbi_algorithm_combined<Ti, int32_t>(                                         \
        TRELLIS_HEAD, int, const std::vector<Ti>&, trellis_metric_type_t, const Ti*, int32_t*);

// The template bodies are in this source file, so other sources can link only the types
// instantiated here. A new symbol type needs its own line.
#define TRELLIS_BY_SYMBOL(T)                                                                       \
    template void viterbi_algorithm<T>(TRELLIS_HEAD, const float*, T*);                            \
    template void pccc_decoder<T>(TRELLIS_CONCAT, const float*, T*);                               \
    template void sccc_decoder<T>(TRELLIS_CONCAT, const float*, T*);

TRELLIS_BY_SYMBOL(uint8_t)
TRELLIS_BY_SYMBOL(int16_t)
TRELLIS_BY_SYMBOL(int32_t)
TRELLIS_VITERBI_COMBINED(sx_complex)
TRELLIS_VITERBI_COMBINED(float)
TRELLIS_VITERBI_COMBINED(int32_t)
TRELLIS_VITERBI_COMBINED(int16_t)

template void siso_algorithm_combined<float>(TRELLIS_HEAD, bool, bool, trellis_combine_t, int,
                                             const std::vector<float>&, trellis_metric_type_t,
                                             const float*, const float*, float*);

// Takes sample and symbol type separately, because the concatenated decoders are instantiated for
// chosen pairs and not for all combinations.
#define TRELLIS_CONCAT_COMBINED(name, Ti, To)                                                      \
    template void name<Ti, To>(TRELLIS_CONCAT, int, const std::vector<Ti>&, trellis_metric_type_t, \
                               float, const Ti*, To*);

// The parallel decoder from samples writes uint8_t or int16_t symbols and the serial one int32_t;
// another pair would fail at link time until it is added.
TRELLIS_CONCAT_COMBINED(pccc_decoder_combined, sx_complex, uint8_t)
TRELLIS_CONCAT_COMBINED(pccc_decoder_combined, sx_complex, int16_t)
TRELLIS_CONCAT_COMBINED(pccc_decoder_combined, float, uint8_t)
TRELLIS_CONCAT_COMBINED(pccc_decoder_combined, float, int16_t)
TRELLIS_CONCAT_COMBINED(sccc_decoder_combined, sx_complex, int32_t)
TRELLIS_CONCAT_COMBINED(sccc_decoder_combined, float, int32_t)
