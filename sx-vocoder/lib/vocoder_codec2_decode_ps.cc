/*
 * Expands codec2 frames to speech samples at a fixed ratio of 160 samples per item. One codec2
 * handle lives as long as the block and is used for each frame in turn, so frames have to arrive
 * in order.
 */
#include "vocoder_codec2_decode_ps.h"

#include "codec2_frame.h"

#include <sx_sptr_magic.h>

vocoder_codec2_decode_ps_sptr vocoder_make_codec2_decode_ps()
{
    return std::dynamic_pointer_cast<vocoder_codec2_decode_ps>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_codec2_decode_ps()));
}

vocoder_codec2_decode_ps::vocoder_codec2_decode_ps()
    : sx_sync_interpolator("vocoder_codec2_decode_ps", sx_make_io_signature(1, 1, codec2_item_size),
                           sx_make_io_signature(1, 1, sizeof(short)), 160),
      d_codec2(codec2_frame_create("vocoder_codec2_decode_ps"))
{
}

vocoder_codec2_decode_ps::~vocoder_codec2_decode_ps()
{
    codec2_destroy(d_codec2);
}

int vocoder_codec2_decode_ps::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    short* out = static_cast<short*>(output_items[0]);
    // The count is in samples, so it is divided to get frames: 320 means two, written at samples 0
    // and 160.
    for (int k = 0; k < noutput_items / 160; k++)
        codec2_decode(d_codec2, out + 160 * k, in + codec2_item_size * k);
    return noutput_items;
}
