#include "sx_interleave.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_interleave_sptr sx_make_interleave(size_t itemsize)
{
    return std::dynamic_pointer_cast<sx_interleave>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_interleave(itemsize)));
}

sx_interleave::sx_interleave(size_t itemsize)
    : sx_sync_interpolator("interleave",
                           sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(itemsize)),
                           sx_make_io_signature(1, 1, static_cast<int>(itemsize)), 1),
      d_itemsize(itemsize)
{
}

bool sx_interleave::check_topology(int ninputs, int)
{
    // Sets the interpolation, the relative rate and the output multiple.
    set_interpolation(static_cast<unsigned>(ninputs));
    return true;
}

int sx_interleave::work(int noutput_items, std::vector<const void*>& input_items,
                        std::vector<void*>& output_items)
{
    const size_t nstreams = input_items.size();
    char* out = static_cast<char*>(output_items[0]);
    // The output multiple makes noutput_items a multiple of the stream
    // count; only whole passes are written and reported either way.
    const size_t npasses = static_cast<size_t>(noutput_items) / nstreams;
    for (size_t k = 0; k < npasses; k++)
        for (size_t j = 0; j < nstreams; j++) {
            std::memcpy(out, static_cast<const char*>(input_items[j]) + k * d_itemsize, d_itemsize);
            out += d_itemsize;
        }
    return static_cast<int>(npasses * nstreams);
}
