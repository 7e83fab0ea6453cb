/*
 * Unpacks each input byte into eight floats; the factor of 8 given to the interpolator base makes
 * the output count a multiple of 8.
 */
#include "sx_bytes_to_syms.h"

#include <sx_sptr_magic.h>

sx_bytes_to_syms_sptr sx_make_bytes_to_syms()
{
    return std::dynamic_pointer_cast<sx_bytes_to_syms>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_bytes_to_syms()));
}

sx_bytes_to_syms::sx_bytes_to_syms()
    : sx_sync_interpolator("bytes_to_syms", sx_make_io_signature(1, 1, 1),
                           sx_make_io_signature(1, 1, sizeof(float)), 8)
{
}

int sx_bytes_to_syms::work(int noutput_items, std::vector<const void*>& input_items,
                           std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // 0xA0 gives +1, -1, +1 and then five times -1, as the shift runs from bit 7 down to bit 0.
    for (int i = 0; i < noutput_items / 8; i++)
        for (int b = 7; b >= 0; b--)
            *out++ = ((in[i] >> b) & 1) ? 1.0f : -1.0f;
    return noutput_items;
}
