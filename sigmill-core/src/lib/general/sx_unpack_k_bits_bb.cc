/*
 * Expands each input byte into k output bytes holding one bit each, highest of the k bits first.
 * With k = 3, the byte 6 becomes 1, 1, 0.
 */
#include "sx_unpack_k_bits_bb.h"

#include <sx_sptr_magic.h>

sx_unpack_k_bits_bb_sptr sx_make_unpack_k_bits_bb(unsigned k)
{
    return std::dynamic_pointer_cast<sx_unpack_k_bits_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_unpack_k_bits_bb(k)));
}

sx_unpack_k_bits_bb::sx_unpack_k_bits_bb(unsigned k)
    : sx_sync_interpolator("unpack_k_bits_bb", sx_make_io_signature(1, 1, 1),
                           sx_make_io_signature(1, 1, 1), k),
      d_k(k)
{
}

int sx_unpack_k_bits_bb::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    // Number of input bytes to expand. The division needs a nonzero d_k, which holds because
    // construction fails for 0.
    const unsigned n = unsigned(noutput_items) / d_k;
    for (unsigned i = 0; i < n; i++)
        for (unsigned b = d_k; b-- > 0;)
            // Bits above 7 of a byte are 0; no shift by the type's width or more.
            *out++ = b > 7 ? 0 : (unsigned char)((in[i] >> b) & 1);
    // The loops write n * k bytes, which equals this count as long as noutput_items is a multiple
    // of k.
    return noutput_items;
}
