/*
 * Produces small known vectors and numbers, and returns shifted copies of those passed in. The
 * halves added to the small test values are exact in float, so results can be compared for
 * equality.
 */
#include <sx_vec_test.h>

std::vector<sx_complex> complex_vec_test0()
{
    std::vector<sx_complex> v;
    for (int k = 0; k < 5; k++)
        v.push_back(sx_complex(k, k));
    return v;
}

std::vector<sx_complex> complex_vec_test1(const std::vector<sx_complex>& v)
{
    // Works on a copy, so the caller's vector stays as it was and an empty one gives an empty
    // result.
    std::vector<sx_complex> r(v);
    for (sx_complex& c : r)
        c = sx_complex(c.real() + 0.5f, c.imag() - 0.5f);
    return r;
}

sx_complex complex_scalar_test0()
{
    return sx_complex(5, 5);
}

sx_complex complex_scalar_test1(sx_complex c)
{
    return sx_complex(c.real() + 0.5f, c.imag() - 0.5f);
}

std::vector<float> float_vec_test0()
{
    return std::vector<float>{0, 1, 2, 3, 4};
}

std::vector<float> float_vec_test1(const std::vector<float>& v)
{
    std::vector<float> r(v);
    for (float& x : r)
        x += 0.5f;
    return r;
}

std::vector<int> int_vec_test0()
{
    return std::vector<int>{0, 1, 2, 3, 4};
}

std::vector<int> int_vec_test1(const std::vector<int>& v)
{
    std::vector<int> r(v);
    // Elements must be below the largest int, since signed overflow is undefined.
    for (int& x : r)
        x += 1;
    return r;
}
