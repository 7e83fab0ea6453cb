#pragma once
#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cmath>
#include <cstdint>

// Fixed-point phase arithmetic: a signed 32-bit integer p stands for the
// angle p * pi / 2^31, so a full turn is 2^32 and integer addition wraps the
// phase modulo 2 pi exactly. Sine and cosine come from a table of 1024
// chords, one per 1/1024 of the circle, accurate to 1e-5 at every phase.
class sx_fxpt {
  public:
    static constexpr float PI = 3.14159265358979323846f; // the float nearest to pi
    static constexpr float TWO_TO_THE_31 = 2147483648.0f;

    // Row i serves the phases u (read as unsigned) with u >> 22 == i:
    // sin = row[0] * float(u >> 1) + row[1].
    static const float s_sine_table[1024][2];

    // The angle x (radians), first folded into [-pi, pi), as a phase.
    static int32_t float_to_fixed(float x)
    {
        // Nearest whole number of turns; the sum and the floor in double.
        double turns = std::floor(static_cast<double>(x * 0.5f / PI) + 0.5);
        float folded = x - PI * static_cast<float>(2.0 * turns);
        return saturate(folded * TWO_TO_THE_31 / PI);
    }

    static float fixed_to_float(int32_t p) { return static_cast<float>(p) * (PI / TWO_TO_THE_31); }

    static float sin(int32_t p)
    {
        uint32_t u = static_cast<uint32_t>(p);
        const float* row = s_sine_table[u >> 22];
        return row[0] * static_cast<float>(u >> 1) + row[1];
    }

    static float cos(int32_t p) { return sin(wrap_add(p, 0x40000000)); }

    static void sincos(int32_t p, float* s, float* c)
    {
        *s = sin(p);
        *c = cos(p);
    }

    // The same operations under their other names.
    static int32_t to_fixed(float x) { return float_to_fixed(x); }
    static float fixed_sin(int32_t u) { return sin(u); }
    static float fixed_cos(int32_t u) { return cos(u); }
    static float to_radians(int32_t u) { return fixed_to_float(u); }

  private:
    // a + b modulo 2^32, without the undefined behaviour of signed overflow.
    static int32_t wrap_add(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }

    // Conversion toward zero that saturates at the limits of int32_t; NaN gives 0.
    static int32_t saturate(float x)
    {
        if (x >= TWO_TO_THE_31)
            return INT32_MAX;
        if (x < -TWO_TO_THE_31)
            return INT32_MIN;
        if (!(x == x))
            return 0;
        return static_cast<int32_t>(x);
    }
};
