/*
 * Builds reversed copies of tap vectors through reverse iterators, leaving the argument unchanged.
 */
#include <sx_reverse.h>

std::vector<float> sx_reverse(const std::vector<float>& taps)
{
    return std::vector<float>(taps.rbegin(), taps.rend());
}

std::vector<sx_complex> sx_reverse(const std::vector<sx_complex>& taps)
{
    return std::vector<sx_complex>(taps.rbegin(), taps.rend());
}
