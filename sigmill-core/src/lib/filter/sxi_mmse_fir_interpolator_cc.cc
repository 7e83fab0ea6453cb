/*
 * Builds a bank of filters with complex input and float taps, one per table row, so that
 * interpolating costs a lookup and one filter run.
 */
#include <sx_fir_util.h>
#include <sxi_mmse_fir_interpolator_cc.h>
#include <sxi_mmse_interpolator_taps.h>

sxi_mmse_fir_interpolator_cc::sxi_mmse_fir_interpolator_cc()
{
    d_filters.reserve(SXI_MMSE_NSTEPS + 1);
    for (unsigned k = 0; k <= SXI_MMSE_NSTEPS; k++) {
        const float* row = sxi_mmse_interpolator_taps[k];
        std::vector<float> taps(row, row + SXI_MMSE_NTAPS);
        d_filters.emplace_back(sx_fir_util::create_sx_fir_ccf(taps));
    }
}

sxi_mmse_fir_interpolator_cc::~sxi_mmse_fir_interpolator_cc() {}

unsigned sxi_mmse_fir_interpolator_cc::ntaps() const
{
    return SXI_MMSE_NTAPS;
}

unsigned sxi_mmse_fir_interpolator_cc::nsteps() const
{
    return SXI_MMSE_NSTEPS;
}

sx_complex sxi_mmse_fir_interpolator_cc::interpolate(const sx_complex input[], float mu)
{
    // For mu = 0.3 the position is about 38.4, so filter 38 runs.
    return d_filters[sxi_mmse_interpolator_step(mu)]->filter(input);
}
