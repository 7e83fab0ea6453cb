#pragma once
// In-place quicksort of keys that applies every exchange to an index vector
// as well, so that the index ends in the order of the sorted keys.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <utility>
#include <vector>

// Sorts p[start .. end] ascending and makes the same exchanges in index.
// Equal keys end in the order this exact sequence of exchanges leaves them,
// which the random interleavers depend on.
template <typename T>
void quicksort_index(std::vector<T>& p, std::vector<int>& index, int start, int end)
{
    while (start < end) {
        const T pivot = p[start];
        int i = end + 1;
        int j = start + 1;
        for (;;) {
            while (p[j] < pivot && j < end)
                j++;
            i--;
            while (p[i] > pivot && i > start)
                i--;
            if (j >= i)
                break;
            std::swap(p[j], p[i]);
            std::swap(index[j], index[i]);
            j++;
        }
        std::swap(p[start], p[i]);
        std::swap(index[start], index[i]);
        quicksort_index(p, index, start, i - 1);
        start = i + 1;
    }
}
