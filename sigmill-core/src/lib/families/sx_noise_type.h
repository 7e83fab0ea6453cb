#pragma once
// Noise kinds of the noise sources.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// The noise a noise source produces. Held as an int: any other value can be
// stored and makes the source's work calls fail.
enum sx_noise_type_t : int {
    SX_NOISE_UNIFORM = 200,   // uniform between -amplitude and +amplitude
    SX_NOISE_GAUSSIAN = 201,  // zero mean, standard deviation = amplitude
    SX_NOISE_LAPLACIAN = 202, // zero mean, standard deviation = amplitude
    SX_NOISE_IMPULSE = 203,   // 0, except about 0.17 % of items beyond 9 x amplitude
};
