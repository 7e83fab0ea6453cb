/*
 * Builds the channel as a fixed chain of inner blocks: resampler, multipath filter, mixer, then
 * noise adder. The constructor makes the blocks and wires them; afterwards the setters and getters
 * forward to the block that holds the parameter, and the samples flow through the inner blocks
 * alone. Since the noise is added last, neither the taps nor the frequency offset shape it.
 */
#include "sx_channel_model.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

namespace {
// At least two taps: a single tap h becomes h, 0.
std::vector<sx_complex> padded(std::vector<sx_complex> taps)
{
    // An empty list becomes 0, 0, which suppresses the signal and leaves only the noise at the
    // output.
    while (taps.size() < 2)
        taps.push_back(sx_complex(0, 0));
    return taps;
}
} // namespace

sx_channel_model_sptr sx_make_channel_model(double noise_voltage, double frequency_offset,
                                            double epsilon, const std::vector<sx_complex>& taps,
                                            double noise_seed)
{
    return std::dynamic_pointer_cast<sx_channel_model>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_channel_model(noise_voltage, frequency_offset, epsilon, taps, noise_seed)));
}

sx_channel_model::sx_channel_model(double noise_voltage, double frequency_offset, double epsilon,
                                   const std::vector<sx_complex>& taps, double noise_seed)
    : sx_hier_block2("sx_channel_model", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                     sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_taps(padded(taps))
{
    d_timing_offset = sx_make_fractional_interpolator_cc(0.0f, static_cast<float>(epsilon));
    d_multipath = sx_make_fir_filter_ccc(1, d_taps);
    d_noise_adder = sx_make_add_cc(1);
    d_noise = sx_make_noise_source_c(SX_NOISE_GAUSSIAN, static_cast<float>(noise_voltage),
                                     static_cast<long>(noise_seed));
    // At a sampling rate of 1.0 the frequency is in cycles per sample: 0.25 advances the phase by
    // a quarter turn per item. The amplitude of 1.0 keeps the signal's magnitude unchanged.
    d_freq_offset =
        sx_make_sig_source_c(1.0, SX_WAVE_SINE, frequency_offset, 1.0, sx_complex(0, 0));
    d_mixer = sx_make_multiply_cc(1);

    connect(self(), 0, d_timing_offset, 0);
    connect(d_timing_offset, 0, d_multipath, 0);
    connect(d_multipath, 0, d_mixer, 0);
    connect(d_freq_offset, 0, d_mixer, 1);
    connect(d_mixer, 0, d_noise_adder, 1);
    connect(d_noise, 0, d_noise_adder, 0);
    connect(d_noise_adder, 0, self(), 0);
}

sx_channel_model::~sx_channel_model() = default;

void sx_channel_model::set_noise_voltage(double noise_voltage)
{
    d_noise->set_amplitude(static_cast<float>(noise_voltage));
}

double sx_channel_model::noise_voltage() const
{
    return d_noise->amplitude();
}

void sx_channel_model::set_frequency_offset(double frequency_offset)
{
    d_freq_offset->set_frequency(frequency_offset);
}

double sx_channel_model::frequency_offset() const
{
    return d_freq_offset->frequency();
}

void sx_channel_model::set_timing_offset(double epsilon)
{
    // The ratio is narrowed to float, so 0.1 reads back from timing_offset as about 0.1000000015.
    d_timing_offset->set_interp_ratio(static_cast<float>(epsilon));
}

double sx_channel_model::timing_offset() const
{
    return d_timing_offset->interp_ratio();
}

void sx_channel_model::set_taps(const std::vector<sx_complex>& taps)
{
    std::lock_guard<std::mutex> lock(d_taps_mutex);
    // The filter is updated inside the lock too; otherwise two callers could leave one set in
    // d_taps and the other in the filter.
    d_taps = padded(taps);
    d_multipath->set_taps(d_taps);
}

std::vector<sx_complex> sx_channel_model::taps() const
{
    return d_multipath->taps();
}
