#pragma once
// Reproducible test signals for the benchmarks.

#include <sx_types.h>

#include <random>
#include <type_traits>
#include <vector>

// Uniform values in [-1, 1) (both parts for complex items).
template <class T> std::vector<T> bench_noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<T> v(n);
    for (T& t : v) {
        if constexpr (std::is_same<T, float>::value) {
            t = u(gen);
        } else {
            float re = u(gen);
            t = T(re, u(gen));
        }
    }
    return v;
}
