#pragma once
// The rate-1/2, constraint-length-7 convolutional code of CCSDS: encoder and
// a Viterbi decoder driven two data bits at a time.
//
// Code: generators 171 and 133 (octal). The encoder's 7-bit register holds
// the newest data bit in bit 0; for every data bit (most significant bit of
// each byte first) it emits two symbols, first parity(register & 0x4f) (the
// 171 generator) and then the inverse of parity(register & 0x6d) (the 133
// generator, inverted as CCSDS prescribes). A symbol byte is 0 or 1. The
// encoder state is the register's low six bits.
//
// Soft symbols for the decoder are bytes centred on 128: a code symbol 1
// is sent as a value above 128, a 0 below (the blocks map a soft symbol x,
// positive for 1, to 128 + 100 x, clipped to 0..255).
//
// Decoder state (state_array): for each of the 64 states, a 16-bit path
// metric and the 48 data bits of its survivor path (register exchange), 8
// bytes per state, kept as planes so that the loops vectorise. Metrics wrap
// and are compared by their 16-bit difference, so they need no
// renormalisation. viterbi_get_output writes the byte whose last bit has 38
// later bits behind it: after 8k + 6 decoded bits it writes data byte k - 5,
// a delay of five whole bytes.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>

namespace ccsds_k7 {

constexpr unsigned nstates = 64;
// Bytes between a data byte and the decoded byte written in its place.
constexpr unsigned decode_delay_bytes = 5;

struct alignas(64) state_array {
    int16_t metric[nstates];
    uint16_t path[3][nstates]; // plane 0: bits 0-15 (newest), 1: 16-31, 2: 32-47
};
static_assert(sizeof(state_array) == nstates * 8, "one 8-byte entry per state");

// Writes 16 symbol bytes per data byte for nbytes bytes of data, continuing
// the code from encoder_state; returns the new state.
unsigned char encode(unsigned char* symbols, const unsigned char* data, unsigned int nbytes,
                     unsigned char encoder_state);

// Fills mettab[s][v], the metric of quantised soft value v for code symbol s:
// (v - 128) / amp times the symbol's sign (+1 for 1, -1 for 0) times
// scale / 2, rounded, less bias (with 100, 256: -164 to 163). esn0 (the channel's Es/N0) only
// scales the maximum-likelihood metric of a Gaussian channel, which this
// correlation already is, so it does not change the table.
void gen_met(int mettab[2][256], int amp, double esn0, double bias, int scale);

// Starts the decoder in state 0: metric 0 there, far below elsewhere, and
// empty paths.
void viterbi_chunks_init(state_array* state);

// Advances the decoder in `state` by two data bits from the four quantised
// symbols; `scratch` holds the state between the two bits.
void viterbi_butterfly2(const unsigned char* symbols, const int mettab[2][256], state_array* state,
                        state_array* scratch);

// Writes one decided byte at *out (see the delay above) from the best path;
// returns the best path's metric.
int viterbi_get_output(const state_array* state, unsigned char* out);

} // namespace ccsds_k7
