#pragma once
// Parks-McClellan equiripple design of linear-phase FIR filters: multiband
// filters ("bandpass"), differentiators ("differentiator") and Hilbert
// transformers ("hilbert").
//
// Band edges and response magnitudes are given in pairs, frequencies as
// fractions of the Nyquist frequency (0 to 1); the desired response runs
// linearly across each band between its two edge magnitudes. weights is
// empty or holds one weight per band. Returns order + 1 taps; failures raise
// std::runtime_error after writing their text to the standard error stream.

#include <string>
#include <vector>

std::vector<double> sx_remez(int order, const std::vector<double>& bands,
                             const std::vector<double>& ampl,
                             const std::vector<double>& error_weight,
                             const std::string& filter_type, int grid_density);
