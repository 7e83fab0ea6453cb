#pragma once

#include <sx_types.h>

#include <cstdint>

// Seeded pseudo-random source: a shuffled minimal-standard uniform generator
// in (0, 1) and Gaussian, Laplacian, impulsive and Rayleigh samples drawn
// from it. Each user owns one object, so streams are reproducible from the
// seed. Not thread-safe: an object belongs to one thread at a time.
class sx_random {
  public:
    // A positive seed s starts the generator at s, a negative one at |s|
    // (both reduced modulo 2^31 - 1), 0 at a fixed non-zero start.
    explicit sx_random(long seed);

    // Drops the generator state and the cached Gaussian value; the next draw
    // re-initialises the generator from the seed.
    void reseed(long seed);

    float ran1();                  // uniform in (0, 1)
    float gasdev();                // Gaussian, mean 0, variance 1
    float laplacian();             // Laplacian, mean 0, variance 1
    float impulse(float factor);   // exponential of mean sqrt(2), 0 when <= factor
    float rayleigh();              // Rayleigh, parameter 1
    sx_complex rayleigh_complex(); // two successive Gaussian values (real first)

  private:
    static constexpr int NTAB = 32;

    int32_t d_seed; // the seed until the first draw, then the generator state
    int32_t d_iy;   // last shuffle output; 0 marks an uninitialised generator
    int32_t d_iv[NTAB];
    int d_iset; // 1 when d_gset holds the second value of a Gaussian pair
    float d_gset;
};
