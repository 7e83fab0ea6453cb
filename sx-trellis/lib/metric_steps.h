#pragma once
// Shared setup and stepping of the blocks that emit O metrics for every D
// input samples.

#include <sx_block.h>

#include <stdexcept>
#include <vector>

namespace trellis_detail {

// Rate O / D and output multiple O, in the base's order of refusals; then
// D = 0, which gives no rate, is refused by name.
inline void set_metric_rate(sx_block& b, int O, int D)
{
    if (D != 0)
        b.set_relative_rate(static_cast<double>(O) / static_cast<double>(D));
    b.set_output_multiple(O);
    if (D == 0)
        throw std::invalid_argument("trellis metrics: D must be at least 1");
}

inline void forecast_steps(int noutput_items, int O, int D, std::vector<int>& required)
{
    for (int& n : required)
        n = static_cast<int>(static_cast<long long>(noutput_items) * D / O);
}

// Calls step(in_k + j*D, out_k + j*O) for the whole steps of every stream
// pair, then consumes the steps' samples.
template <typename T, typename Step>
int run_steps(sx_block& b, int noutput_items, int O, int D, std::vector<const void*>& input_items,
              std::vector<void*>& output_items, Step step)
{
    const int steps = noutput_items / O;
    for (size_t k = 0; k < input_items.size() && k < output_items.size(); k++) {
        const T* in = static_cast<const T*>(input_items[k]);
        float* out = static_cast<float*>(output_items[k]);
        for (int j = 0; j < steps; j++)
            step(in + static_cast<size_t>(j) * D, out + static_cast<size_t>(j) * O);
    }
    b.consume_each(static_cast<int>(static_cast<long long>(noutput_items) * D / O));
    return noutput_items;
}

} // namespace trellis_detail
