#pragma once
// Bit-order reversal of FLEX bytes and code words.

// The byte with bit i moved to bit 7 - i.
unsigned char pageri_reverse_bits8(unsigned char b);

// The word with bit i moved to bit 31 - i.
int pageri_reverse_bits32(int w);
