#pragma once
// Corrector of one FLEX code word: BCH(31,21) with generator
// x^10 + x^9 + x^8 + x^6 + x^5 + x^3 + 1 plus an even parity bit.
//
// A word holds its first received bit in bit 31. Bits 31 ... 1 are the
// coefficients of x^30 ... x^0 of the BCH code word (21 information bits
// first, then 10 check bits) and bit 0 makes the number of set bits even.
// The all-ones word is a code word, so the complement of a code word is one
// too: words of either polarity are corrected alike.

// The 10-bit remainder of bits 31 ... 1 by the generator, with the parity of
// the whole word (1 when odd) in bit 10; 0 exactly for a code word.
int pageri_bch3221_syndrome(int data);

// Corrects up to two wrong bits of `data` in place. Returns the number of
// bits changed (0, 1 or 2), or -1 when the word holds more errors than that:
// it is then left as received. Since the extended code has distance 6, every
// pattern of three wrong bits is among those reported as -1.
int pageri_bch3221(int& data);
