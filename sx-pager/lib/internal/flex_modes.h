#pragma once
// Constant tables of the FLEX decoder: the transmission modes, the numeric
// digit set and the page type names.

#include <cstdint>

// One FLEX transmission mode: its sync code (high half as received first,
// low half its complement), symbol rate and number of frequency levels.
struct flex_mode_t {
    uint32_t sync;
    int baud;
    int levels;
};

extern const int num_flex_modes;
// Indexed by the mode number that the synchroniser stores.
extern const flex_mode_t flex_modes[];

// "0123456789 U -][": the character of a 4-bit numeric digit code.
extern char flex_bcd[17];

// Three-letter names of the 3-bit page types of a vector word.
extern const char* flex_page_desc[8];

// Index of the mode whose sync code equals `sync` in all 32 bits, or -1.
int find_flex_mode(int sync);
