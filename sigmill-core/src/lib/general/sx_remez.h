#pragma once
// Parks-McClellan equiripple design of linear-phase FIR filters.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <string>
#include <vector>

// The equiripple filter of `order` + 1 taps (at least 3) of kind
// `filter_type`: multiband filters ("bandpass"), differentiators
// ("differentiator") or Hilbert transformers ("hilbert").
// `bands` holds the band edges in pairs, nondecreasing, as fractions of the
// Nyquist frequency (0 to 1); `ampl` one response magnitude per edge, the
// desired response running linearly across each band between its two edge
// magnitudes; `error_weight` is empty (all 1) or holds one weight per band;
// `grid_density` (at least 16) is the density of the frequency grid.
// Returns the taps; failures raise std::runtime_error after writing their
// text to the standard error stream.
std::vector<double> sx_remez(int order, const std::vector<double>& bands,
                             const std::vector<double>& ampl,
                             const std::vector<double>& error_weight,
                             const std::string& filter_type, int grid_density);
