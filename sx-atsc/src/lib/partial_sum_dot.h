#pragma once
// The equalisers' dot product of float samples and double taps.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four single-precision partial sums over taps k, k + 4, ...; each step is
// done in double and kept in float; then ((s0 + s1) + s2) + s3. n is a
// multiple of 4. The four lanes run side by side, two to a vector, with the
// same roundings as one at a time.
inline float partial_sum_dot(const float* x, const double* taps, int n)
{
#if defined(__SSE2__)
    __m128d acc01 = _mm_setzero_pd();
    __m128d acc23 = _mm_setzero_pd();
    for (int k = 0; k < n; k += 4) {
        const __m128 xs = _mm_loadu_ps(&x[k]);
        const __m128d x01 = _mm_cvtps_pd(xs);
        const __m128d x23 = _mm_cvtps_pd(_mm_movehl_ps(xs, xs));
        const __m128d p01 = _mm_mul_pd(x01, _mm_loadu_pd(&taps[k]));
        const __m128d p23 = _mm_mul_pd(x23, _mm_loadu_pd(&taps[k + 2]));
        // Sum in double, then back to float and on in double again.
        acc01 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(acc01, p01)));
        acc23 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(acc23, p23)));
    }
    double a[4];
    _mm_storeu_pd(&a[0], acc01);
    _mm_storeu_pd(&a[2], acc23);
#else
    // The four lanes one after another: the same roundings.
    double a[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < n; k += 4)
        for (int l = 0; l < 4; l++)
            a[l] = static_cast<float>(a[l] + static_cast<double>(x[k + l]) * taps[k + l]);
#endif
    const float s0 = static_cast<float>(a[0]), s1 = static_cast<float>(a[1]);
    const float s2 = static_cast<float>(a[2]), s3 = static_cast<float>(a[3]);
    return ((s0 + s1) + s2) + s3;
}
