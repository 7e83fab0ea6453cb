#pragma once
/* Reed-Solomon codec over GF(2^m), m = 1 to 8, one symbol per byte: a
 * systematic encoder and an errors-and-erasures decoder for a code given by
 * its field polynomial, first consecutive root, root step and number of
 * parity symbols. Handles hold constant tables only, so one handle may be
 * used by several threads at once. */

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The codec record behind a handle. Symbols are in polynomial form (a field
 * element, 0 to nn) or in log form (the logarithm to the base alpha, 0 to
 * nn - 1, or nn for the element 0), with nn = block_length = 2^m - 1. */
struct sx_rs_codec {
    int symbol_bits;
    int block_length;
    unsigned char* exp_table; /* nn + 1 entries: alpha^i; entry nn is 0 */
    unsigned char* log_table; /* nn + 1 entries: log x; entry 0 is nn */
    unsigned char* generator; /* parity_count + 1 coefficients in log form, x^0 first */
    int parity_count;
    unsigned char first_root; /* roots are alpha^(root_step * (first_root + i)) */
    unsigned char root_step;
    unsigned char root_step_inverse; /* root_step * inverse = 1 modulo nn */
};

/* A new codec, or null for bad parameters (symbol_bits above 8, first_root
 * or root_step not below 2^m, root_step 0 or sharing a factor with nn,
 * parity_count not below 2^m), a field polynomial that is not primitive, or
 * a failed allocation. field_poly has bit m set (0x11d for the 8-bit field
 * of ATSC); it is taken when the powers of x modulo it first come back to 1
 * after exactly nn steps, so that x generates all nn non-zero elements. A
 * polynomial that is reducible, irreducible but not primitive, or without
 * its constant term is refused. */
void* init_rs_char(unsigned int symbol_bits, unsigned int field_poly, unsigned int first_root,
                   unsigned int root_step, unsigned int parity_count);

/* Writes the parity_count parity symbols of the nn - parity_count data
 * symbols, so that data followed by parity is a code word. */
void encode_rs_char(void* handle, const unsigned char* data, unsigned char* parity);

/* Decodes the nn-symbol block in place. erasure_count is 0 to parity_count
 * and the erasure positions are distinct block positions; the list may be
 * null when there are none, otherwise it has room for parity_count entries
 * and receives the positions corrected. Returns the number of symbols
 * corrected, 0 for a code word, or -1, with the block and the list left as
 * they were, when the block cannot be decoded or the erasures are invalid. */
int decode_rs_char(void* handle, unsigned char* data, int* erasure_positions, int erasure_count);

/* Frees the codec; the handle must not be null. */
void free_rs_char(void* handle);

#ifdef __cplusplus
}
#endif
