/*
 * Decodes a group of twelve soft segments by running twelve independent trellis decoders together.
 * Metrics and survivors are copied out of the single decoders into arrays laid out by state and
 * then decoder, stepped once per symbol through the generated tables, and copied back so that the
 * next group continues the same paths. Each decision passes through its decoder's delay line
 * before it is merged into the output bytes. Groups must therefore be given in order, with a reset
 * before an unrelated stream.
 */
#include "atsci_viterbi_decoder.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The generated tables: sync_symbol_indices, enco_which_syms and
// enco_which_dibits.
#include "atsc_viterbi_mux.inc"

// With the 31 steps of decision depth this delays a dibit by exactly 828 steps, one call. A dibit
// thus comes out at the same n at which its symbol went in, which is what lets enco_which_dibits
// be indexed by the current n. A change to either delay would put dibits in the wrong places.
constexpr unsigned int FIFO_SIZE = 797;
} // namespace

atsci_viterbi_decoder::atsci_viterbi_decoder()
{
    // Holds the table to 828 symbols per decoder, the count on which FIFO_SIZE depends.
    static_assert(sizeof(enco_which_syms) == sizeof(unsigned int) * NCODERS * 828, "");
    for (auto& f : fifo)
        f.reset(new interleaver_fifo<unsigned char>(FIFO_SIZE));
    // Must follow the allocations, since reset goes through every fifo pointer.
    reset();
}

atsci_viterbi_decoder::~atsci_viterbi_decoder() {}

void atsci_viterbi_decoder::reset()
{
    for (int i = 0; i < NCODERS; i++) {
        viterbi[i].reset();
        fifo[i]->reset();
    }
}

// The info is delayed by 12 segments to match the data, so the first group after a reset carries
// none of its own input's dibits.
void atsci_viterbi_decoder::decode(atsc_mpeg_packet_rs_encoded out[NCODERS],
                                   const atsc_soft_data_segment in[NCODERS])
{
    float symbols[INPUT_SIZE];
    unsigned char bytes[OUTPUT_SIZE];
    for (int i = 0; i < NCODERS; i++)
        std::memcpy(&symbols[i * ATSC_SEGMENT_SYMBOLS], in[i].data,
                    ATSC_SEGMENT_SYMBOLS * sizeof(float));
    decode_helper(bytes, symbols);
    for (int i = 0; i < NCODERS; i++) {
        std::memcpy(out[i].data, &bytes[i * ATSC_RS_BLOCK_BYTES], ATSC_RS_BLOCK_BYTES);
        plinfo::delay(out[i].info, in[i].info, NCODERS);
    }
}

// The twelve decoders step in lock step, four lanes to a vector, with the
// same float operations in the same order as atsci_single_viterbi::decode,
// so the decisions are identical.
void atsci_viterbi_decoder::decode_helper(unsigned char out[OUTPUT_SIZE],
                                          const float in[INPUT_SIZE])
{
    // Four neighbouring floats are the same state of four decoders, one vector. A row of 12 floats
    // is 48 bytes, so with the array aligned to 16 every load at 4 * g is aligned too.
    alignas(16) float pm[2][8][NCODERS];
    alignas(16) uint64_t tb[2][8][NCODERS];
    for (int i = 0; i < NCODERS; i++) {
        const atsci_single_viterbi& v = viterbi[i];
        for (int s = 0; s < 8; s++) {
            // Each decoder has its own phase, so its current bank is copied to bank 0 and all
            // twelve can share the one bank index c.
            pm[0][s][i] = v.path_metrics[v.phase][s];
            tb[0][s][i] = v.traceback[v.phase][s];
        }
    }

    // The bytes are built up by read and merge, two bits at a time, so they need a defined value
    // first.
    std::memset(out, 0, OUTPUT_SIZE);
#if defined(__SSE2__)
    // -0.0f has only the sign bit set; clearing that bit with andnot gives the absolute value.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i two = _mm_set1_epi32(2);
    const __m128i zero = _mm_setzero_si128();
    const __m128 limit = _mm_set1_ps(10000.0f);
#endif
    int c = 0;
    alignas(16) float x[NCODERS];
    alignas(16) int32_t best_state[NCODERS];
    alignas(16) int32_t winner[8][NCODERS]; // branch chosen per state and decoder
    // Step n takes the nth symbol of every decoder, wherever it lies in the group. The decoders
    // share no state, so only the order within each one matters.
    for (unsigned int n = 0; n < enco_which_max; n++) {
        for (int i = 0; i < NCODERS; i++)
            x[i] = in[enco_which_syms[i][n]];
        const int nb = c ^ 1;
#if defined(__SSE2__)
        constexpr int G = NCODERS / 4; // vectors per state
        for (int g = 0; g < G; g++) {
            const __m128 xv = _mm_load_ps(&x[4 * g]);
            __m128 best_metric = _mm_setzero_ps();
            __m128i best_s = zero;
            for (int s = 0; s < 8; s++) {
                const int* from = atsci_single_viterbi::transition_table[s];
                const __m128 l0 = _mm_set1_ps(atsci_single_viterbi::was_sent[s][0]);
                const __m128 l1 = _mm_set1_ps(atsci_single_viterbi::was_sent[s][1]);
                const __m128 d0 = _mm_andnot_ps(sign, _mm_sub_ps(xv, l0));
                const __m128 d1 = _mm_andnot_ps(sign, _mm_sub_ps(xv, l1));
                const __m128 m0 = _mm_add_ps(_mm_load_ps(&pm[c][from[0]][4 * g]), d0);
                const __m128 m1 = _mm_add_ps(_mm_load_ps(&pm[c][from[1]][4 * g]), d1);
                const __m128 m2 = _mm_add_ps(_mm_load_ps(&pm[c][from[2]][4 * g]), d0);
                const __m128 m3 = _mm_add_ps(_mm_load_ps(&pm[c][from[3]][4 * g]), d1);
                // A comparison gives all ones or all zeros per lane. The mask picks the smaller
                // metric through and, andnot and or, and masked with one it gives the branch
                // number as 0 or 1.
                const __m128 t01 = _mm_cmplt_ps(m1, m0);
                const __m128 a = _mm_or_ps(_mm_and_ps(t01, m1), _mm_andnot_ps(t01, m0));
                const __m128i ka = _mm_and_si128(_mm_castps_si128(t01), one);
                const __m128 t23 = _mm_cmplt_ps(m3, m2);
                const __m128 b = _mm_or_ps(_mm_and_ps(t23, m3), _mm_andnot_ps(t23, m2));
                // Starts from 2, so a lane gets branch 2, or 3 where m3 is strictly smaller.
                const __m128i kb = _mm_add_epi32(two, _mm_and_si128(_mm_castps_si128(t23), one));
                const __m128 tab = _mm_cmplt_ps(b, a);
                const __m128i tabi = _mm_castps_si128(tab);
                const __m128 best = _mm_or_ps(_mm_and_ps(tab, b), _mm_andnot_ps(tab, a));
                const __m128i k = _mm_or_si128(_mm_and_si128(tabi, kb), _mm_andnot_si128(tabi, ka));
                _mm_store_ps(&pm[nb][s][4 * g], best);

                // Only the branch is kept here: the survivor words are 64 bits wide and do not fit
                // the 32-bit lanes, so they are updated once all states are done.
                _mm_store_si128(reinterpret_cast<__m128i*>(&winner[s][4 * g]), k);

                // State 0 sets the first best metric, and best_s is already 0; a later state
                // replaces it only when strictly smaller, so ties keep the lower state.
                if (s == 0) {
                    best_metric = best;
                } else {
                    const __m128 better = _mm_cmplt_ps(best, best_metric);
                    const __m128i betteri = _mm_castps_si128(better);
                    best_metric =
                        _mm_or_ps(_mm_and_ps(better, best), _mm_andnot_ps(better, best_metric));
                    best_s = _mm_or_si128(_mm_and_si128(betteri, _mm_set1_epi32(s)),
                                          _mm_andnot_si128(betteri, best_s));
                }
            }
            // Bring the metrics down where the best passed the limit;
            // subtracting 0 elsewhere leaves them exact.
            const __m128 sub = _mm_and_ps(_mm_cmpgt_ps(best_metric, limit), best_metric);
            for (int s = 0; s < 8; s++)
                _mm_store_ps(&pm[nb][s][4 * g], _mm_sub_ps(_mm_load_ps(&pm[nb][s][4 * g]), sub));
            _mm_store_si128(reinterpret_cast<__m128i*>(&best_state[4 * g]), best_s);
        }
#else
        // The same decisions one decoder at a time: the lanes above are
        // independent, so the results are identical.
        for (int i = 0; i < NCODERS; i++) {
            float best_metric = 0.0f;
            int32_t bs = 0;
            for (int s = 0; s < 8; s++) {
                const int* from = atsci_single_viterbi::transition_table[s];
                const float d0 = std::fabs(x[i] - atsci_single_viterbi::was_sent[s][0]);
                const float d1 = std::fabs(x[i] - atsci_single_viterbi::was_sent[s][1]);
                const float m0 = pm[c][from[0]][i] + d0;
                const float m1 = pm[c][from[1]][i] + d1;
                const float m2 = pm[c][from[2]][i] + d0;
                const float m3 = pm[c][from[3]][i] + d1;
                const float a = m1 < m0 ? m1 : m0;
                const int32_t ka = m1 < m0 ? 1 : 0;
                const float b = m3 < m2 ? m3 : m2;
                const int32_t kb = m3 < m2 ? 3 : 2;
                const float best = b < a ? b : a;
                pm[nb][s][i] = best;
                winner[s][i] = b < a ? kb : ka;
                if (s == 0) {
                    best_metric = best;
                } else if (best < best_metric) {
                    best_metric = best;
                    bs = s;
                }
            }
            // The metrics come down only after all eight states are computed, as the best is not
            // known before.
            const float sub = best_metric > 10000.0f ? best_metric : 0.0f;
            for (int s = 0; s < 8; s++)
                pm[nb][s][i] -= sub;
            best_state[i] = bs;
        }
#endif
        // Survivor memories: the winner's predecessor, shifted, with the
        // decision on top.
        for (int s = 0; s < 8; s++) {
            // Reads bank c and writes bank nb, because several states can share a predecessor
            // whose old word must still be there. Branch 3 puts binary 11 in bits 63-62 and moves
            // the older decisions down by two.
            const int* from = atsci_single_viterbi::transition_table[s];
            for (int i = 0; i < NCODERS; i++) {
                const int k = winner[s][i];
                tb[nb][s][i] = (tb[c][from[k]][i] >> 2) | (static_cast<uint64_t>(k) << 62);
            }
        }
        c = nb;
        for (int i = 0; i < NCODERS; i++) {
            // c already names the new bank, so this is the oldest decision on the best path, made
            // 31 steps ago.
            const unsigned char decided = static_cast<unsigned char>(tb[c][best_state[i]][i] & 0x3);
            const unsigned char dibit = fifo[i]->exchange(decided);
            // b is a bit position counted from the least significant bit of out[0]: b = 14 gives
            // byte 1 and shift 6, so the mask clears 0xC0 and a dibit of 2 sets 0x80.
            const unsigned int b = enco_which_dibits[i][n];
            const unsigned int shift = b % 8;
            unsigned char& byte = out[b / 8];
            byte = static_cast<unsigned char>((byte & ~(3u << shift)) | (dibit << shift));
        }
    }

    // Whichever bank the loop ended on goes back to bank 0 with phase 0. Bank 1 of the single
    // decoder keeps old values, which is harmless because a step writes the other bank before that
    // bank is read.
    for (int i = 0; i < NCODERS; i++) {
        atsci_single_viterbi& v = viterbi[i];
        v.phase = 0;
        for (int s = 0; s < 8; s++) {
            v.path_metrics[0][s] = pm[c][s][i];
            v.traceback[0][s] = tb[c][s][i];
        }
    }
}
