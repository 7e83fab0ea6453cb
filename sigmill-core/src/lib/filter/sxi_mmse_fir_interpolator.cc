/*
 * Builds a float filter from each row of the shared tap table up front, so that interpolate only
 * has to pick one by mu and run it.
 */
#include <sx_fir_util.h>
#include <sxi_mmse_fir_interpolator.h>
#include <sxi_mmse_interpolator_taps.h>

sxi_mmse_fir_interpolator::sxi_mmse_fir_interpolator()
{
    d_filters.reserve(SXI_MMSE_NSTEPS + 1);
    // The bound is inclusive because mu = 1 selects step 128.
    for (unsigned k = 0; k <= SXI_MMSE_NSTEPS; k++) {
        const float* row = sxi_mmse_interpolator_taps[k];
        std::vector<float> taps(row, row + SXI_MMSE_NTAPS);
        d_filters.emplace_back(sx_fir_util::create_sx_fir_fff(taps));
    }
}

sxi_mmse_fir_interpolator::~sxi_mmse_fir_interpolator() {}

unsigned sxi_mmse_fir_interpolator::ntaps() const
{
    return SXI_MMSE_NTAPS;
}

unsigned sxi_mmse_fir_interpolator::nsteps() const
{
    return SXI_MMSE_NSTEPS;
}

float sxi_mmse_fir_interpolator::interpolate(const float input[], float mu) const
{
    return d_filters[sxi_mmse_interpolator_step(mu)]->filter(input);
}
