/*
 * Adds each input byte to the previous output modulo d_modulus, so the data lies in the steps
 * between outputs. The last output is a member, which joins one call of work to the next.
 */
#include "sx_diff_encoder_bb.h"

#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {
// Refuses 0, by which work would otherwise divide.
unsigned int checked_modulus(unsigned int modulus)
{
    if (modulus < 1)
        throw std::invalid_argument("sx_diff_encoder_bb: modulus must be >= 1");
    return modulus;
}
} // namespace

sx_diff_encoder_bb_sptr sx_make_diff_encoder_bb(unsigned int modulus)
{
    return std::dynamic_pointer_cast<sx_diff_encoder_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_diff_encoder_bb(modulus)));
}

sx_diff_encoder_bb::sx_diff_encoder_bb(unsigned int modulus)
    : sx_sync_block("diff_encoder_bb", sx_make_io_signature(1, 1, 1),
                    sx_make_io_signature(1, 1, 1)),
      d_last_out(0), d_modulus(checked_modulus(modulus))
{
}

int sx_diff_encoder_bb::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    unsigned int last = d_last_out;
    for (int i = 0; i < noutput_items; i++) {
        // With modulus 4 and a start of 0, inputs 3, 3, 1 give 3, 2, 3.
        out[i] = (unsigned char)((in[i] + last) % d_modulus);
        // Read back from the output byte, so last stays below 256 and the sum cannot overflow.
        last = out[i];
    }
    d_last_out = last;
    return noutput_items;
}
