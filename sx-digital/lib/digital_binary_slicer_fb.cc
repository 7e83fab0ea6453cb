/*
 * Turns a stream of floats into a stream of bytes holding 0 or 1, one output per input. Blocks are
 * created through the make function, as the constructor is private, and work then keeps no state
 * between calls.
 */
#include "digital_binary_slicer_fb.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

digital_binary_slicer_fb_sptr digital_make_binary_slicer_fb()
{
    return std::dynamic_pointer_cast<digital_binary_slicer_fb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new digital_binary_slicer_fb()));
}

digital_binary_slicer_fb::digital_binary_slicer_fb()
    : sx_sync_block("binary_slicer_fb", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(unsigned char)))
{
}

int digital_binary_slicer_fb::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    // The comparison's bool converts to exactly 0 or 1.
    for (int i = 0; i < noutput_items; i++)
        out[i] = in[i] >= 0.0f;
    return noutput_items;
}
