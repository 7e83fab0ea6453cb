#pragma once
// Waveform codes of the signal sources.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// The waveform a signal source produces. Held as an int: any other value can
// be stored and makes the source's next work call fail.
enum sx_waveform_t : int {
    SX_WAVE_CONSTANT = 100, // amplitude plus offset; the phase does not move
    SX_WAVE_SINE = 101,
    SX_WAVE_COSINE = 102,
    SX_WAVE_SQUARE = 103,   // amplitude plus offset in the first half of each turn, offset after
    SX_WAVE_TRIANGLE = 104, // 0 at both ends of a turn, the amplitude at its middle
    SX_WAVE_SAWTOOTH = 105, // rises from 0 to the amplitude over each turn
};
