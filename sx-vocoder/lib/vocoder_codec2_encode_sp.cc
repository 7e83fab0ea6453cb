/*
 * Packs each run of 160 samples into one fixed-size codec2 item. The block owns a single codec2
 * handle, created with it and destroyed with it, and passes the frames through that handle in
 * stream order.
 */
#include "vocoder_codec2_encode_sp.h"

#include "codec2_frame.h"

#include <sx_sptr_magic.h>

#include <cstring>

vocoder_codec2_encode_sp_sptr vocoder_make_codec2_encode_sp()
{
    return std::dynamic_pointer_cast<vocoder_codec2_encode_sp>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_codec2_encode_sp()));
}

vocoder_codec2_encode_sp::vocoder_codec2_encode_sp()
    : sx_sync_decimator("vocoder_codec2_encode_sp", sx_make_io_signature(1, 1, sizeof(short)),
                        sx_make_io_signature(1, 1, codec2_item_size), 160),
      d_codec2(codec2_frame_create("vocoder_codec2_encode_sp"))
{
}

vocoder_codec2_encode_sp::~vocoder_codec2_encode_sp()
{
    codec2_destroy(d_codec2);
}

int vocoder_codec2_encode_sp::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    // codec2 does not write through the sample pointer; its prototype is not const.
    short* in = const_cast<short*>(static_cast<const short*>(input_items[0]));
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    // Here the count is in frames, not samples: frame 2 reads samples 320 to 479.
    for (int k = 0; k < noutput_items; k++) {
        unsigned char* frame = out + codec2_item_size * k;
        // The codec fills just the start of the item, so clearing it first keeps stale buffer
        // contents out of the tail.
        std::memset(frame, 0, codec2_item_size);
        codec2_encode(d_codec2, frame, in + 160 * k);
    }
    return noutput_items;
}
