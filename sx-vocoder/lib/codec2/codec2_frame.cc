/*
 * Opens the vocoder's codec2 handle, which the caller must destroy.
 */
#include "codec2_frame.h"

#include <stdexcept>

CODEC2* codec2_frame_create(const std::string& block)
{
    CODEC2* c = codec2_create(codec2_block_mode);
    if (!c)
        throw std::runtime_error(block + ": codec2_create failed");
    // The sample count must match exactly, but the frame may be smaller than the item, as 6 bytes
    // are in 50.
    if (codec2_samples_per_frame(c) != 160 || codec2_bytes_per_frame(c) > codec2_item_size) {
        codec2_destroy(c);
        throw std::runtime_error(block + ": codec2 mode does not fit 160 samples and " +
                                 std::to_string(codec2_item_size) + " bytes a frame");
    }
    return c;
}
