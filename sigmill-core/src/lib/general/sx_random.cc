#include <sx_random.h>

#include <cmath>

namespace {

constexpr int32_t IA = 16807;
constexpr int32_t IM = 2147483647; // 2^31 - 1
constexpr int32_t IQ = 127773;     // IM / IA
constexpr int32_t IR = 2836;       // IM % IA
constexpr int32_t NDIV = 1 + (IM - 1) / 32;
constexpr double AM = 1.0 / IM;
constexpr double RNMX = 0.99999988; // largest value ran1() returns
constexpr double SQRT2 = 1.4142135623730951;

// Start of the generator for seed 0, which must not be 0 itself.
constexpr int32_t ZERO_SEED_START = 314159265;

// One step of s' = 16807 s mod (2^31 - 1) by Schrage's method, so that no
// intermediate result leaves 32 bits.
inline int32_t next_state(int32_t s)
{
    int32_t k = s / IQ;
    s = IA * (s - k * IQ) - IR * k;
    if (s < 0)
        s += IM;
    return s;
}

} // namespace

sx_random::sx_random(long seed)
{
    reseed(seed);
}

void sx_random::reseed(long seed)
{
    // |seed| mod (2^31 - 1) in unsigned arithmetic, so that the most negative
    // long and seeds beyond 32 bits are reduced without overflow.
    unsigned long long mag = seed < 0 ? 0ULL - static_cast<unsigned long long>(seed)
                                      : static_cast<unsigned long long>(seed);
    d_seed = static_cast<int32_t>(mag % static_cast<unsigned long long>(IM));
    d_iy = 0;
    for (int j = 0; j < NTAB; j++)
        d_iv[j] = 0;
    d_iset = 0;
    d_gset = 0;
}

float sx_random::ran1()
{
    if (d_seed <= 0 || d_iy == 0) {
        if (d_seed <= 0)
            d_seed = ZERO_SEED_START;
        // Warm up eight steps, then fill the shuffle table.
        for (int j = NTAB + 7; j >= 0; j--) {
            d_seed = next_state(d_seed);
            if (j < NTAB)
                d_iv[j] = d_seed;
        }
        d_iy = d_iv[0];
    }
    d_seed = next_state(d_seed);
    int j = d_iy / NDIV;
    d_iy = d_iv[j];
    d_iv[j] = d_seed;
    double temp = AM * d_iy;
    if (temp > RNMX)
        return static_cast<float>(RNMX);
    return static_cast<float>(temp);
}

float sx_random::gasdev()
{
    if (d_iset) {
        d_iset = 0;
        return d_gset;
    }
    float a, b, r;
    do {
        a = static_cast<float>(2.0 * ran1() - 1.0);
        b = static_cast<float>(2.0 * ran1() - 1.0);
        r = b * b + a * a;
    } while (r >= 1.0f || r == 0.0f);
    double rd = r;
    float fac = static_cast<float>(std::sqrt(-2.0 * std::log(rd) / rd));
    d_gset = a * fac;
    d_iset = 1;
    return b * fac;
}

float sx_random::laplacian()
{
    double z = ran1();
    if (z < 0.5)
        return static_cast<float>(std::log(2.0 * z) / SQRT2);
    return static_cast<float>(-std::log(2.0 * (1.0 - z)) / SQRT2);
}

float sx_random::impulse(float factor)
{
    float z = static_cast<float>(-SQRT2 * std::log(static_cast<double>(ran1())));
    if (std::fabs(z) <= factor)
        return 0.0f;
    return z;
}

float sx_random::rayleigh()
{
    return static_cast<float>(std::sqrt(-2.0 * std::log(static_cast<double>(ran1()))));
}

sx_complex sx_random::rayleigh_complex()
{
    float re = gasdev();
    float im = gasdev();
    return sx_complex(re, im);
}
