#pragma once
// Pseudo-random noise sources, one class per item type.

#include <sx_noise_type.h>
#include <sx_random.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <atomic>
#include <memory>

template <typename T> class sx_noise_source;

template <typename T>
std::shared_ptr<sx_noise_source<T>> sx_make_noise_source(sx_noise_type_t type, float amplitude,
                                                         long seed);

// A source of uniform, Gaussian, Laplacian or impulse noise (the complex
// member: uniform and Gaussian only) scaled by an amplitude A, drawn from its
// own generator seeded at construction, so equal seeds give equal streams.
// Uniform values lie in (-A, A); Gaussian and Laplacian values have zero mean
// and standard deviation |A|. For complex items A applies to each part on
// its own: the two parts are independent draws, so uniform parts each lie in
// (-A, A) and Gaussian parts each have standard deviation |A|, which makes
// E|x|^2 = 2 A^2. Impulse noise: an item is 0 unless its draw, exponential
// with mean sqrt(2) and never negative, exceeds the threshold 9 (about
// 0.17 % of items, e^(-9/sqrt(2))); it is then A times that draw, so an
// impulse exceeds 9 |A| and has the sign of A (positive for a positive
// amplitude). Integer members truncate toward zero with 32-bit saturation;
// 16-bit items keep the low 16 bits. The amplitude may be changed from any
// thread while the graph runs and applies from the next item drawn.
template <typename T> class sx_noise_source : public sx_sync_block {
  public:
    float amplitude() const { return d_amplitude.load(std::memory_order_relaxed); }
    // The scale `amplitude` (A above) of the items drawn from now on.
    void set_amplitude(float amplitude) { d_amplitude.store(amplitude, std::memory_order_relaxed); }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_noise_source<T>> sx_make_noise_source<T>(sx_noise_type_t type,
                                                                       float amplitude, long seed);
    sx_noise_source(sx_noise_type_t type, float amplitude, long seed);

    const sx_noise_type_t d_type;
    std::atomic<float> d_amplitude;
    sx_random d_rng; // touched by work only
};

typedef sx_noise_source<short> sx_noise_source_s;
typedef sx_noise_source<int> sx_noise_source_i;
typedef sx_noise_source<float> sx_noise_source_f;
typedef sx_noise_source<sx_complex> sx_noise_source_c;

typedef std::shared_ptr<sx_noise_source_s> sx_noise_source_s_sptr;
typedef std::shared_ptr<sx_noise_source_i> sx_noise_source_i_sptr;
typedef std::shared_ptr<sx_noise_source_f> sx_noise_source_f_sptr;
typedef std::shared_ptr<sx_noise_source_c> sx_noise_source_c_sptr;

// A source of noise of kind `type` (SX_NOISE_UNIFORM, SX_NOISE_GAUSSIAN,
// SX_NOISE_LAPLACIAN or SX_NOISE_IMPULSE; another kind, or for complex items
// a kind other than the first two, makes work raise std::runtime_error
// "invalid type") scaled by `amplitude`, its generator started from `seed`
// (a positive seed s at s, a negative one at |s|, 0 at a fixed start).
sx_noise_source_s_sptr sx_make_noise_source_s(sx_noise_type_t type, float amplitude, long seed);
sx_noise_source_i_sptr sx_make_noise_source_i(sx_noise_type_t type, float amplitude, long seed);
sx_noise_source_f_sptr sx_make_noise_source_f(sx_noise_type_t type, float amplitude, long seed);
sx_noise_source_c_sptr sx_make_noise_source_c(sx_noise_type_t type, float amplitude, long seed);
