#include "sx_complex_to_interleaved_short.h"

#include <sx_sptr_magic.h>
#include <sx_types.h>
#include <sxi_scalar_convert.h>

sx_complex_to_interleaved_short_sptr sx_make_complex_to_interleaved_short()
{
    return std::dynamic_pointer_cast<sx_complex_to_interleaved_short>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_complex_to_interleaved_short()));
}

sx_complex_to_interleaved_short::sx_complex_to_interleaved_short()
    : sx_sync_interpolator("sx_complex_to_interleaved_short",
                           sx_make_io_signature(1, 1, sizeof(sx_complex)),
                           sx_make_io_signature(1, 1, sizeof(short)), 2)
{
}

int sx_complex_to_interleaved_short::work(int noutput_items, std::vector<const void*>& input_items,
                                          std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return noutput_items;
    // A complex array is its parts interleaved, real first, which is the
    // output's order, so the parts convert as one run of floats.
    sxi_float_to_short(reinterpret_cast<const float*>(input_items[0]),
                       static_cast<short*>(output_items[0]), noutput_items / 2 * 2);
    return noutput_items;
}
