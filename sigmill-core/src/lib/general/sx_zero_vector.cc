/*
 * Overwrites the elements of float, double, int or complex vectors with zero; an empty vector
 * passes through unchanged.
 */
#include <sx_zero_vector.h>

#include <algorithm>

void sx_zero_vector(std::vector<float>& v)
{
    std::fill(v.begin(), v.end(), 0.0f);
}

void sx_zero_vector(std::vector<double>& v)
{
    std::fill(v.begin(), v.end(), 0.0);
}

void sx_zero_vector(std::vector<int>& v)
{
    std::fill(v.begin(), v.end(), 0);
}

void sx_zero_vector(std::vector<sx_complex>& v)
{
    std::fill(v.begin(), v.end(), sx_complex(0, 0));
}
