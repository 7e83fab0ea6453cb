/*
 * Transforms float vectors with a GSL Daubechies wavelet, forward or inverse as chosen at
 * construction. The factory wraps the implementation in a shared pointer; its constructor checks
 * order and size, then allocates the wavelet, the workspace and a double buffer. For each vector
 * work copies the input to that buffer, transforms it in place and narrows the result to the
 * output.
 */
#include "wavelet_wavelet_ff.h"

#include "wavelet_wavelet_ff_impl.h"

#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

sx_io_signature_sptr vector_signature(int size)
{
    return sx_make_io_signature(1, 1, static_cast<int>(sizeof(float)) * size);
}

} // namespace

wavelet_wavelet_ff_sptr wavelet_make_wavelet_ff(int size, int order, bool forward)
{
    return std::dynamic_pointer_cast<wavelet_wavelet_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new wavelet_wavelet_ff_impl(size, order, forward)));
}

wavelet_wavelet_ff::wavelet_wavelet_ff(int size)
    : sx_sync_block("wavelet_ff", vector_signature(size), vector_signature(size))
{
}

wavelet_wavelet_ff::~wavelet_wavelet_ff() {}

// GSL's error handler would end the process on a bad order or size, so
// both are checked before GSL sees them.
wavelet_wavelet_ff_impl::wavelet_wavelet_ff_impl(int size, int order, bool forward)
    : sx_sync_block("wavelet_ff", vector_signature(size > 0 ? size : 1),
                    vector_signature(size > 0 ? size : 1)),
      wavelet_wavelet_ff(size > 0 ? size : 1), d_size(size), d_order(order), d_forward(forward),
      d_wavelet(nullptr), d_workspace(nullptr)
{
    // The order is tested first, so a call with both arguments bad raises the runtime_error and
    // not the invalid_argument.
    if (order < 4 || order > 20 || order % 2 != 0)
        throw std::runtime_error("can't allocate wavelet");
    // A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4 and is refused. Size 1
    // passes.
    if (size < 1 || (size & (size - 1)) != 0)
        throw std::invalid_argument("wavelet_ff: size must be a power of two");
    d_wavelet = gsl_wavelet_alloc(gsl_wavelet_daubechies, order);
    if (!d_wavelet)
        throw std::runtime_error("can't allocate wavelet");
    d_workspace = gsl_wavelet_workspace_alloc(size);
    if (!d_workspace) {
        // The destructor does not run when the constructor throws, so the wavelet is released
        // here.
        gsl_wavelet_free(d_wavelet);
        throw std::runtime_error("can't allocate wavelet workspace");
    }
    d_temp.resize(size);
}

wavelet_wavelet_ff_impl::~wavelet_wavelet_ff_impl()
{
    gsl_wavelet_workspace_free(d_workspace);
    gsl_wavelet_free(d_wavelet);
}

int wavelet_wavelet_ff_impl::work(int noutput_items, std::vector<const void*>& input_items,
                                  std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    for (int v = 0; v < noutput_items; v++, in += d_size, out += d_size) {
        // The transform overwrites its data and takes doubles, while the input is const floats,
        // hence the copy.
        for (int i = 0; i < d_size; i++)
            d_temp[i] = in[i];
        if (d_forward)
            gsl_wavelet_transform_forward(d_wavelet, d_temp.data(), 1, d_size, d_workspace);
        else
            gsl_wavelet_transform_inverse(d_wavelet, d_temp.data(), 1, d_size, d_workspace);
        for (int i = 0; i < d_size; i++)
            out[i] = static_cast<float>(d_temp[i]);
    }
    return noutput_items;
}
