/*
 * Turns received levels into dibits in two ways. The soft decoder keeps two banks of eight path
 * metrics and survivor words; a call reads the current bank, writes the other and then makes that
 * one current. The hard decoder slices one level and undoes the precoding with a single remembered
 * bit. Both carry state from call to call, so symbols must come in order after a reset.
 */
#include "atsci_single_viterbi.h"

#include <cmath>

// Column k is both the index of the branch and the dibit it decodes to, so the columns must stay
// in step with was_sent: state 1 is reached from state 2 with dibit 0 and from state 0 with dibit
// 1.
const int atsci_single_viterbi::transition_table[8][4] = {
    {0, 2, 4, 6}, {2, 0, 6, 4}, {1, 3, 5, 7}, {3, 1, 7, 5},
    {4, 6, 0, 2}, {6, 4, 2, 0}, {5, 7, 1, 3}, {7, 5, 3, 1},
};

const float atsci_single_viterbi::was_sent[8][4] = {
    {-7, -3, -7, -3}, {-7, -3, -7, -3}, {-5, -1, -5, -1}, {-5, -1, -5, -1},
    {1, 5, 1, 5},     {1, 5, 1, 5},     {3, 7, 3, 7},     {3, 7, 3, 7},
};

atsci_single_viterbi::atsci_single_viterbi()
{
    reset();
}

void atsci_single_viterbi::reset()
{
    for (int b = 0; b < 2; b++)
        for (int s = 0; s < 8; s++) {
            path_metrics[b][s] = 0.0f;
            traceback[b][s] = 0;
        }
    phase = 0;
}

// The first 31 calls after a reset return 0, shifted out of the cleared survivor words.
char atsci_single_viterbi::decode(float input)
{
    const int c = phase;
    const int n = phase ^ 1;
    const float* pm = path_metrics[c];
    const uint64_t* tb = traceback[c];
    float best_metric = 0.0f;
    int best_state = 0;
    for (int s = 0; s < 8; s++) {
        const int* from = transition_table[s];
        // Columns 0 and 2, and 1 and 3, carry the same level.
        const float d0 = std::fabs(input - was_sent[s][0]);
        const float d1 = std::fabs(input - was_sent[s][1]);
        const float m0 = pm[from[0]] + d0;
        const float m1 = pm[from[1]] + d1;
        const float m2 = pm[from[2]] + d0;
        const float m3 = pm[from[3]] + d1;
        // Strictly smaller wins, so ties go to the smaller branch number;
        // written as selections, which the data do not predict.
        const bool t01 = m1 < m0;
        const float a = t01 ? m1 : m0;
        const int ka = t01 ? 1 : 0;
        const bool t23 = m3 < m2;
        const float b = t23 ? m3 : m2;
        const int kb = t23 ? 3 : 2;
        const bool tab = b < a;
        const float best = tab ? b : a;
        const int best_k = tab ? kb : ka;
        path_metrics[n][s] = best;
        traceback[n][s] = (tb[from[best_k]] >> 2) | (static_cast<uint64_t>(best_k) << 62);
        const bool better = s == 0 || best < best_metric;
        best_metric = better ? best : best_metric;
        best_state = better ? s : best_state;
    }
    // Taking the same amount from all eight keeps their differences, which alone decide: with a
    // best of 10001.5, a metric of 10004 becomes 2.5.
    if (best_metric > 10000.0f)
        for (int s = 0; s < 8; s++)
            path_metrics[n][s] -= best_metric;
    phase = static_cast<unsigned char>(n);
    return static_cast<char>(traceback[n][best_state] & 0x3);
}

atsci_fake_single_viterbi::atsci_fake_single_viterbi()
{
    reset();
}

void atsci_fake_single_viterbi::reset()
{
    last_z2 = 0;
}

char atsci_fake_single_viterbi::decode(float input)
{
    int z2, z1;
    // NaN fails all three comparisons and is sliced as the top level.
    if (input < -4.0f) {
        z2 = 0;
        z1 = 0;
    } else if (input < 0.0f) {
        z2 = 0;
        z1 = 1;
    } else if (input < 4.0f) {
        z2 = 1;
        z1 = 0;
    } else {
        z2 = 1;
        z1 = 1;
    }
    // After a reset, an input of 5 gives 1 + 2 * (1 ^ 0) = 3, and a second 5 gives 1 + 2 * (1 ^ 1)
    // = 1.
    const int result = z1 + 2 * (z2 ^ last_z2);
    last_z2 = z2;
    return static_cast<char>(result);
}
