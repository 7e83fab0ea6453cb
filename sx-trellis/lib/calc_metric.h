#pragma once
// The per-step costs a trellis decoder takes: one metric per output symbol.

#include <digital_constellation.h>
#include <sx_types.h>

#include <cstdint>
#include <vector>

// Writes O metrics for the D samples at in, symbol o being sent as
// TABLE[o*D .. o*D + D-1]: the squared distance (TYPE 200) or the hard
// decision, 0 for the first nearest symbol and 1 for every other (201).
// std::runtime_error "Invalid metric type (not yet implemented)." for 202,
// "Invalid metric type." for any other kind; std::invalid_argument when
// TABLE holds fewer than O*D elements. Defined for sx_complex, float,
// int16_t and int32_t.
template <typename T>
void calc_metric(int O, int D, const std::vector<T>& TABLE, const T* in, float* metric,
                 trellis_metric_type_t TYPE);
