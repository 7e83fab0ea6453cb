/*
 * Forwards each call to the C library's sincos or sincosf, both GNU extensions.
 */
#include <sx_sincos.h>

#include <math.h>

extern "C" void sx_sincos(double x, double* sinx, double* cosx)
{
    ::sincos(x, sinx, cosx);
}

extern "C" void sx_sincosf(float x, float* sinx, float* cosx)
{
    ::sincosf(x, sinx, cosx);
}
