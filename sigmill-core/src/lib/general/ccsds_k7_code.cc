#include "ccsds_k7_code.h"

#include <cmath>

namespace ccsds_k7 {

namespace {

constexpr unsigned poly_171 = 0x4f;
constexpr unsigned poly_133 = 0x6d;
constexpr unsigned half = nstates / 2;

inline unsigned parity(unsigned x)
{
    return unsigned(__builtin_parity(x));
}

// For butterfly i (old states i and i + 32 into new states 2i and 2i + 1):
// masks (all ones for 1) of the two code symbols of the branch from old
// state i with data bit 0. The other three branches flip both symbols or
// none, since both generators tap the newest and the oldest bit.
struct branch_table {
    int16_t c0[half], c1[half];
    branch_table()
    {
        for (unsigned i = 0; i < half; i++) {
            c0[i] = int16_t(-int(parity((i << 1) & poly_171)));
            c1[i] = int16_t(-int(parity((i << 1) & poly_133) ^ 1u));
        }
    }
};
const branch_table branches;

// One trellis step from `in` to `out` with the symbol pair (s0, s1). Every
// loop runs over the 32 butterflies with 16-bit lanes and no branches, so it
// vectorises.
inline void step(const int mettab[2][256], unsigned s0, unsigned s1, const state_array* in,
                 state_array* out)
{
    const int16_t a0 = int16_t(mettab[0][s0]), a1 = int16_t(mettab[1][s0]);
    const int16_t b0 = int16_t(mettab[0][s1]), b1 = int16_t(mettab[1][s1]);
    const int16_t ax = int16_t(a0 ^ a1), bx = int16_t(b0 ^ b1);

    int16_t even_m[half], odd_m[half], even_d[half], odd_d[half];
    for (unsigned i = 0; i < half; i++) {
        // bm: the branch i -> 2i (and i + 32 -> 2i + 1); bmc: its flipped
        // symbols (i -> 2i + 1, i + 32 -> 2i).
        const int16_t c0 = branches.c0[i], c1 = branches.c1[i];
        const int16_t bm = int16_t((a0 ^ (ax & c0)) + (b0 ^ (bx & c1)));
        const int16_t bmc = int16_t((a1 ^ (ax & c0)) + (b1 ^ (bx & c1)));
        const int16_t a = in->metric[i], b = in->metric[i + half];
        const int16_t e0 = int16_t(a + bm), e1 = int16_t(b + bmc);
        const int16_t o0 = int16_t(a + bmc), o1 = int16_t(b + bm);
        // Wrapping metrics compare by their difference; d is all ones where
        // the survivor comes from old state i + 32.
        const int16_t de = int16_t(-(int16_t(e1 - e0) > 0));
        const int16_t dd = int16_t(-(int16_t(o1 - o0) > 0));
        even_m[i] = int16_t(e0 ^ ((e0 ^ e1) & de));
        odd_m[i] = int16_t(o0 ^ ((o0 ^ o1) & dd));
        even_d[i] = de;
        odd_d[i] = dd;
    }
    for (unsigned i = 0; i < half; i++) {
        out->metric[2 * i] = even_m[i];
        out->metric[2 * i + 1] = odd_m[i];
    }
    // Survivor paths shift left by one bit across the three planes; the new
    // bit is the state's low bit (0 for 2i, 1 for 2i + 1).
    for (unsigned p = 3; p-- > 0;) {
        const uint16_t* lo = p ? in->path[p - 1] : nullptr;
        uint16_t even_p[half], odd_p[half];
        for (unsigned i = 0; i < half; i++) {
            const uint16_t ca = lo ? uint16_t(lo[i] >> 15) : 0;
            const uint16_t cb = lo ? uint16_t(lo[i + half] >> 15) : 0;
            const uint16_t pa = uint16_t((in->path[p][i] << 1) | ca);
            const uint16_t pb = uint16_t((in->path[p][i + half] << 1) | cb);
            even_p[i] = uint16_t(pa ^ ((pa ^ pb) & uint16_t(even_d[i])));
            odd_p[i] = uint16_t((pa ^ ((pa ^ pb) & uint16_t(odd_d[i]))) | (p == 0 ? 1 : 0));
        }
        for (unsigned i = 0; i < half; i++) {
            out->path[p][2 * i] = even_p[i];
            out->path[p][2 * i + 1] = odd_p[i];
        }
    }
}

} // namespace

unsigned char encode(unsigned char* symbols, const unsigned char* data, unsigned int nbytes,
                     unsigned char encoder_state)
{
    unsigned sr = encoder_state & 0x3fu;
    for (unsigned int k = 0; k < nbytes; k++) {
        for (int bit = 7; bit >= 0; bit--) {
            sr = ((sr << 1) | ((data[k] >> bit) & 1u)) & 0x7fu;
            *symbols++ = static_cast<unsigned char>(parity(sr & poly_171));
            *symbols++ = static_cast<unsigned char>(parity(sr & poly_133) ^ 1u);
        }
    }
    return static_cast<unsigned char>(sr & 0x3fu);
}

void gen_met(int mettab[2][256], int amp, double, double bias, int scale)
{
    for (int v = 0; v < 256; v++) {
        const double corr = double(v - 128) / double(amp) * (double(scale) / 2.0);
        mettab[1][v] = int(std::lround(corr - bias));
        mettab[0][v] = int(std::lround(-corr - bias));
    }
}

void viterbi_chunks_init(state_array* state)
{
    for (unsigned s = 0; s < nstates; s++) {
        state->metric[s] = int16_t(s == 0 ? 0 : -2000);
        for (unsigned p = 0; p < 3; p++)
            state->path[p][s] = 0;
    }
}

void viterbi_butterfly2(const unsigned char* symbols, const int mettab[2][256], state_array* state,
                        state_array* scratch)
{
    step(mettab, symbols[0], symbols[1], state, scratch);
    step(mettab, symbols[2], symbols[3], scratch, state);
}

int viterbi_get_output(const state_array* state, unsigned char* out)
{
    // Metrics relative to state 0's are plain numbers (the spread is far
    // below 2^15); the first state with the largest one wins.
    int16_t rel[nstates];
    for (unsigned s = 0; s < nstates; s++)
        rel[s] = int16_t(state->metric[s] - state->metric[0]);
    int16_t top = rel[0];
    for (unsigned s = 1; s < nstates; s++)
        top = rel[s] > top ? rel[s] : top;
    unsigned best = 0;
    while (rel[best] != top)
        best++;
    // Path bits 38..45, the earliest (bit 45) as the byte's top bit.
    *out = static_cast<unsigned char>(state->path[2][best] >> 6);
    return state->metric[best];
}

} // namespace ccsds_k7
