#include "calc_metric.h"

#include <cfloat>
#include <stdexcept>

namespace {
float term(sx_complex a, sx_complex b)
{
    const float re = a.real() - b.real();
    const float im = a.imag() - b.imag();
    return im * im + re * re;
}
float term(float a, float b)
{
    const float d = a - b;
    return d * d;
}
// The 16-bit difference wraps to 16 bits, as the samples' own arithmetic.
float term(int16_t a, int16_t b)
{
    const int d = static_cast<int16_t>(a - b);
    return static_cast<float>(d * d);
}
// Formed in 64 bits: a 32-bit difference or square may not fit 32 bits.
float term(int32_t a, int32_t b)
{
    const int64_t d = static_cast<int64_t>(a) - b;
    return static_cast<float>(static_cast<uint64_t>(d) * static_cast<uint64_t>(d));
}

template <typename T> float dist(int D, const T* table, const T* in)
{
    float sum = 0.f;
    for (int m = 0; m < D; m++)
        sum += term(in[m], table[m]);
    return sum;
}
} // namespace

template <typename T>
void calc_metric(int O, int D, const std::vector<T>& TABLE, const T* in, float* metric,
                 trellis_metric_type_t TYPE)
{
    if (TYPE == TRELLIS_METRIC_UNIMPLEMENTED)
        throw std::runtime_error("Invalid metric type (not yet implemented).");
    if (TYPE != TRELLIS_METRIC_EUCLIDEAN && TYPE != TRELLIS_METRIC_HARD_SYMBOL)
        throw std::runtime_error("Invalid metric type.");
    if (O <= 0)
        return;
    if (D < 0 || TABLE.size() < static_cast<size_t>(O) * static_cast<size_t>(D))
        throw std::invalid_argument("calc_metric: TABLE must hold O*D elements");
    if (TYPE == TRELLIS_METRIC_EUCLIDEAN) {
        for (int o = 0; o < O; o++)
            metric[o] = dist(D, TABLE.data() + static_cast<size_t>(o) * D, in);
        return;
    }
    float best = FLT_MAX;
    int index = 0;
    for (int o = 0; o < O; o++) {
        const float d = dist(D, TABLE.data() + static_cast<size_t>(o) * D, in);
        if (d < best) {
            best = d;
            index = o;
        }
    }
    for (int o = 0; o < O; o++)
        metric[o] = o == index ? 0.f : 1.f;
}

template void calc_metric<sx_complex>(int, int, const std::vector<sx_complex>&, const sx_complex*,
                                      float*, trellis_metric_type_t);
template void calc_metric<float>(int, int, const std::vector<float>&, const float*, float*,
                                 trellis_metric_type_t);
template void calc_metric<int16_t>(int, int, const std::vector<int16_t>&, const int16_t*, float*,
                                   trellis_metric_type_t);
template void calc_metric<int32_t>(int, int, const std::vector<int32_t>&, const int32_t*, float*,
                                   trellis_metric_type_t);
