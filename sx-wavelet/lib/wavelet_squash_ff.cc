/*
 * Resamples float vectors by fitting a GSL cubic spline to each one and evaluating it at fixed
 * output abscissae. The factory hands the new block to sptr_magic and casts the result to the
 * public type. The constructor refuses unusable grids and then allocates the accelerator and the
 * spline, which work refits for each vector and the destructor frees.
 */
#include "wavelet_squash_ff.h"

#include "wavelet_squash_ff_impl.h"

#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

sx_io_signature_sptr vector_signature(size_t n)
{
    // The signatures are built before check_grids has run, so an empty grid is given a size of one
    // float here and refused later.
    return sx_make_io_signature(1, 1, static_cast<int>(sizeof(float) * (n > 0 ? n : 1)));
}

// GSL's error handler would end the process on these grids (at spline set
// up or evaluation), so they are refused before GSL sees them.
void check_grids(const std::vector<float>& igrid, const std::vector<float>& ogrid)
{
    if (igrid.size() < 3)
        throw std::invalid_argument("squash_ff: igrid needs at least 3 points");
    // The negated comparison also refuses NaN, for which a plain >= test would be false and let it
    // through.
    for (size_t i = 1; i < igrid.size(); i++)
        if (!(igrid[i - 1] < igrid[i]))
            throw std::invalid_argument("squash_ff: igrid must be strictly increasing");
    if (ogrid.empty())
        throw std::invalid_argument("squash_ff: ogrid is empty");
    for (float x : ogrid)
        if (!(x >= igrid.front() && x <= igrid.back()))
            throw std::invalid_argument("squash_ff: ogrid must lie within igrid");
}

} // namespace

wavelet_squash_ff_sptr wavelet_make_squash_ff(const std::vector<float>& igrid,
                                              const std::vector<float>& ogrid)
{
    return std::dynamic_pointer_cast<wavelet_squash_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new wavelet_squash_ff_impl(igrid, ogrid)));
}

wavelet_squash_ff::wavelet_squash_ff(size_t ilen, size_t olen)
    : sx_sync_block("squash_ff", vector_signature(ilen), vector_signature(olen))
{
}

wavelet_squash_ff::~wavelet_squash_ff() {}

// sx_sync_block is a virtual base, so this most derived class initialises it and the initialiser
// in wavelet_squash_ff is ignored.
wavelet_squash_ff_impl::wavelet_squash_ff_impl(const std::vector<float>& igrid,
                                               const std::vector<float>& ogrid)
    : sx_sync_block("squash_ff", vector_signature(igrid.size()), vector_signature(ogrid.size())),
      wavelet_squash_ff(igrid.size(), ogrid.size()), d_inum(igrid.size()), d_onum(ogrid.size()),
      d_igrid(igrid.begin(), igrid.end()), d_iwork(igrid.size()),
      d_ogrid(ogrid.begin(), ogrid.end()), d_accel(nullptr), d_spline(nullptr)
{
    check_grids(igrid, ogrid);
    d_accel = gsl_interp_accel_alloc();
    if (!d_accel)
        throw std::runtime_error("squash_ff: can't allocate interpolation accelerator");
    d_spline = gsl_spline_alloc(gsl_interp_cspline, d_inum);
    if (!d_spline) {
        // A constructor that throws never gets its destructor run, so the accelerator must be
        // freed by hand.
        gsl_interp_accel_free(d_accel);
        throw std::runtime_error("squash_ff: can't allocate spline");
    }
}

wavelet_squash_ff_impl::~wavelet_squash_ff_impl()
{
    gsl_spline_free(d_spline);
    gsl_interp_accel_free(d_accel);
}

int wavelet_squash_ff_impl::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    for (int v = 0; v < noutput_items; v++, in += d_inum, out += d_onum) {
        // GSL works on doubles, so the floats are widened into a buffer kept between calls.
        for (size_t i = 0; i < d_inum; i++)
            d_iwork[i] = in[i];
        // The abscissae stay the same but the values change, so the coefficients are computed anew
        // for each vector.
        gsl_spline_init(d_spline, d_igrid.data(), d_iwork.data(), d_inum);
        for (size_t j = 0; j < d_onum; j++)
            out[j] = static_cast<float>(gsl_spline_eval(d_spline, d_ogrid[j], d_accel));
    }
    return noutput_items;
}
