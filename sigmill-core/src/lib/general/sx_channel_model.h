#pragma once
// Channel simulator: timing offset, multipath, frequency offset and noise.

#include <sx_add.h>
#include <sx_fir_filter.h>
#include <sx_fractional_interpolator.h>
#include <sx_hier_block2.h>
#include <sx_noise_source.h>
#include <sx_sig_source.h>
#include <sx_types.h>

#include <memory>
#include <mutex>
#include <vector>

class sx_channel_model;
typedef std::shared_ptr<sx_channel_model> sx_channel_model_sptr;

// The defaults of the factory, also those of the scripting interface.
namespace sx_channel_model_defaults {
constexpr double noise_voltage = 0.0;
constexpr double frequency_offset = 0.0;
constexpr double epsilon = 1.0;
inline std::vector<sx_complex> taps()
{
    return {sx_complex(1, 0)};
}
constexpr double noise_seed = 3021;
constexpr const char* description = "channel simulator";
} // namespace sx_channel_model_defaults

// A channel of noise amplitude `noise_voltage`, frequency offset
// `frequency_offset` in cycles per sample (a fraction of the sample rate:
// 0.01 is 480 Hz at 48 kHz), timing ratio `epsilon` (input items per output
// item, 1 for none), multipath `taps` and noise generator seed
// `noise_seed` (see the class). An epsilon of 0 or less raises
// std::out_of_range "interpolation ratio must be > 0" and no channel model
// is made.
sx_channel_model_sptr
sx_make_channel_model(double noise_voltage = sx_channel_model_defaults::noise_voltage,
                      double frequency_offset = sx_channel_model_defaults::frequency_offset,
                      double epsilon = sx_channel_model_defaults::epsilon,
                      const std::vector<sx_complex>& taps = sx_channel_model_defaults::taps(),
                      double noise_seed = sx_channel_model_defaults::noise_seed);

// One complex input, one complex output: the input is resampled by epsilon
// (input items per output item, through a fractional interpolator, which
// also advances it by 3 items: the first 3 input items are dropped),
// filtered by the taps (zero-padded to at least two), multiplied by
// exp(j 2 pi frequency_offset n) (frequency_offset in cycles per sample)
// and given complex Gaussian noise of standard deviation noise_voltage in
// each part, from a generator seeded with noise_seed. Every setter may
// be called from any thread while the graph runs and applies from the inner
// block's next work call; each getter returns the last value set.
class sx_channel_model : public sx_hier_block2 {
  public:
    ~sx_channel_model() override;

    // The noise amplitude `noise_voltage`: the standard deviation of each part.
    void set_noise_voltage(double noise_voltage);
    double noise_voltage() const;
    // The frequency offset `frequency_offset` in cycles per sample.
    void set_frequency_offset(double frequency_offset);
    double frequency_offset() const;
    // The timing ratio `epsilon`, input items per output item. Raises
    // std::out_of_range "interpolation ratio must be > 0" for an epsilon of
    // 0 or less and keeps the ratio in force. The relative rate
    // stays that of construction.
    void set_timing_offset(double epsilon);
    double timing_offset() const;
    // The multipath filter `taps`, zero-padded to at least two.
    void set_taps(const std::vector<sx_complex>& taps);
    // The taps of the last set_taps, padded; empty before the first.
    std::vector<sx_complex> taps() const;

  private:
    friend sx_channel_model_sptr sx_make_channel_model(double, double, double,
                                                       const std::vector<sx_complex>&, double);
    sx_channel_model(double noise_voltage, double frequency_offset, double epsilon,
                     const std::vector<sx_complex>& taps, double noise_seed);

    sx_fractional_interpolator_cc_sptr d_timing_offset;
    sx_sig_source_c_sptr d_freq_offset;
    sx_fir_filter_ccc_sptr d_multipath;
    sx_add_cc_sptr d_noise_adder;
    sx_noise_source_c_sptr d_noise;
    sx_multiply_cc_sptr d_mixer;
    std::mutex d_taps_mutex; // guards d_taps against setters on two threads
    std::vector<sx_complex> d_taps;
};
