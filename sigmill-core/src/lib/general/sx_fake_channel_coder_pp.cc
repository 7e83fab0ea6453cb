/*
 * Stands in for a channel code without coding anything: the encoder lengthens each frame with
 * filler and the decoder cuts a frame back to its leading bytes. An item is a whole frame, so both
 * blocks run one item in to one item out. With matching lengths the decoder returns exactly what
 * the encoder was given, and neither block keeps state between calls.
 */
#include "sx_fake_channel_coder_pp.h"

#include <sx_sptr_magic.h>

#include <cstring>
#include <stdexcept>

namespace {
// A length of 0 or less makes an item size the signature refuses; the
// lengths are checked by the constructors after the base, so a bad pair
// reports the class name whatever the signature thinks of it.
int item_size(int vlen)
{
    // Substitutes 1 so that the base class can be built and the constructor body gets to run its
    // own check.
    return vlen > 0 ? vlen : 1;
}
} // namespace

sx_fake_channel_encoder_pp_sptr sx_make_fake_channel_encoder_pp(int input_vlen, int output_vlen)
{
    return std::dynamic_pointer_cast<sx_fake_channel_encoder_pp>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_fake_channel_encoder_pp(input_vlen, output_vlen)));
}

sx_fake_channel_encoder_pp::sx_fake_channel_encoder_pp(int input_vlen, int output_vlen)
    : sx_sync_block("fake_channel_encoder_pp", sx_make_io_signature(1, 1, item_size(input_vlen)),
                    sx_make_io_signature(1, 1, item_size(output_vlen))),
      d_input_vlen(input_vlen), d_output_vlen(output_vlen)
{
    // The frame has to fit in the output, otherwise n - k in work would wrap around to a huge
    // size. Equal lengths are allowed and add no filler.
    if (input_vlen <= 0 || output_vlen <= 0 || input_vlen > output_vlen)
        throw std::invalid_argument("sx_fake_channel_encoder_pp");
}

int sx_fake_channel_encoder_pp::work(int noutput_items, std::vector<const void*>& input_items,
                                     std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    const size_t k = size_t(d_input_vlen), n = size_t(d_output_vlen);
    for (int i = 0; i < noutput_items; i++) {
        std::memcpy(out, in, k);
        // Fills the rest of the frame with a fixed byte: lengths 2 and 5 give two data bytes and
        // three of 0xAA.
        std::memset(out + k, 0xAA, n - k);
        in += k;
        out += n;
    }
    return noutput_items;
}

sx_fake_channel_decoder_pp_sptr sx_make_fake_channel_decoder_pp(int input_vlen, int output_vlen)
{
    return std::dynamic_pointer_cast<sx_fake_channel_decoder_pp>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_fake_channel_decoder_pp(input_vlen, output_vlen)));
}

sx_fake_channel_decoder_pp::sx_fake_channel_decoder_pp(int input_vlen, int output_vlen)
    : sx_sync_block("fake_channel_decoder_pp", sx_make_io_signature(1, 1, item_size(input_vlen)),
                    sx_make_io_signature(1, 1, item_size(output_vlen))),
      d_input_vlen(input_vlen), d_output_vlen(output_vlen)
{
    // The reverse of the encoder's condition: the output may not be longer than the input, or work
    // would copy beyond the end of a frame.
    if (input_vlen <= 0 || output_vlen <= 0 || input_vlen < output_vlen)
        throw std::invalid_argument("sx_fake_channel_decoder_pp");
}

int sx_fake_channel_decoder_pp::work(int noutput_items, std::vector<const void*>& input_items,
                                     std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    const size_t k = size_t(d_input_vlen), n = size_t(d_output_vlen);
    for (int i = 0; i < noutput_items; i++) {
        // Copies the first n bytes only, while in advances by the full k. With lengths 5 and 2,
        // bytes 0 and 1 are kept and 2 to 4 skipped, whatever they hold.
        std::memcpy(out, in, n);
        in += k;
        out += n;
    }
    return noutput_items;
}
