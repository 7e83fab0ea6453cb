/*
 * Undoes differential encoding by taking the difference of neighbouring bytes modulo d_modulus.
 * The preceding byte comes from the stream history rather than from a member, so work keeps no
 * state of its own between calls.
 */
#include "sx_diff_decoder_bb.h"

#include <sx_sptr_magic.h>

#include <cstdint>
#include <stdexcept>

namespace {
// Refuses 0 while the members are being initialised, since work divides by the modulus.
unsigned int checked_modulus(unsigned int modulus)
{
    if (modulus < 1)
        throw std::invalid_argument("sx_diff_decoder_bb: modulus must be >= 1");
    return modulus;
}
} // namespace

sx_diff_decoder_bb_sptr sx_make_diff_decoder_bb(unsigned int modulus)
{
    return std::dynamic_pointer_cast<sx_diff_decoder_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_diff_decoder_bb(modulus)));
}

sx_diff_decoder_bb::sx_diff_decoder_bb(unsigned int modulus)
    : sx_sync_block("diff_decoder_bb", sx_make_io_signature(1, 1, 1),
                    sx_make_io_signature(1, 1, 1)),
      d_modulus(checked_modulus(modulus))
{
    // With one item of history, in[0] is the byte before the first new one, hence in[i + 1] in
    // work.
    set_history(2);
}

int sx_diff_decoder_bb::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // Both bytes are below 256, so adding 256 times the modulus keeps the
        // difference non-negative without changing its remainder.
        const uint64_t d = uint64_t(in[i + 1]) + 256u * uint64_t(d_modulus) - in[i];
        // With modulus 4, a 1 after a 3 gives 1 + 1024 - 3 = 1022, and the remainder is 2.
        out[i] = (unsigned char)(d % d_modulus);
    }
    return noutput_items;
}
