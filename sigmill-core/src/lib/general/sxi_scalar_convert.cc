#include "sxi_scalar_convert.h"

#include <cmath>

namespace {

// x rounded in the current rounding mode and clipped to [lo, hi], with NaN
// giving 0. Values beyond the bounds are clipped before rounding, which
// gives the same result as rounding first and avoids the undefined result
// of lrintf/llrintf out of range. lo and hi are exact floats here.
template <typename R> R round_clip(float x, float lo, float hi)
{
    if (!(x == x))
        return 0;
    if (x <= lo)
        return static_cast<R>(lo);
    if (x >= hi)
        return static_cast<R>(hi);
    return static_cast<R>(std::lrintf(x));
}

} // namespace

void sxi_float_to_int(const float* in, int* out, float scale, int n)
{
    for (int i = 0; i < n; i++) {
        const float v = in[i] * scale;
        if (!(v == v)) {
            out[i] = 0;
            continue;
        }
        // 2^31 as a float: every float at or beyond it clips; no float lies
        // between -2^31 and -2147483647.
        if (v >= 2147483648.0f) {
            out[i] = 2147483647;
        } else if (v <= -2147483648.0f) {
            out[i] = -2147483647;
        } else {
            const long long r = std::llrintf(v);
            out[i] = static_cast<int>(r < -2147483647LL ? -2147483647LL : r);
        }
    }
}

void sxi_float_to_short(const float* in, short* out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = round_clip<short>(in[i], -32768.0f, 32767.0f);
}

void sxi_float_to_char(const float* in, char* out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = static_cast<char>(round_clip<signed char>(in[i], -128.0f, 127.0f));
}

void sxi_float_to_uchar(const float* in, unsigned char* out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = round_clip<unsigned char>(in[i], 0.0f, 255.0f);
}

void sxi_char_to_float(const char* in, float* out, int n)
{
    int i = 0;
    for (; i <= n - 4; i += 4) {
        out[i] = static_cast<signed char>(in[i]);
        out[i + 1] = static_cast<signed char>(in[i + 1]);
        out[i + 2] = static_cast<signed char>(in[i + 2]);
        out[i + 3] = static_cast<signed char>(in[i + 3]);
    }
    for (; i < n; i++)
        out[i] = static_cast<signed char>(in[i]);
}

void sxi_short_to_float(const short* in, float* out, int n)
{
    int i = 0;
    for (; i <= n - 4; i += 4) {
        out[i] = in[i];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i + 2];
        out[i + 3] = in[i + 3];
    }
    for (; i < n; i++)
        out[i] = in[i];
}

void sxi_int_to_float(const int* in, float* out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = static_cast<float>(in[i]);
}
