/*
 * Turns a byte stream into fixed-size frames. The constructor makes the output space a multiple of
 * the frame size, forecast asks for the matching payload bytes, and general_work fills as many
 * frames as fit. The frame counter d_seqno carries over between calls.
 */
#include "sx_simple_framer.h"

#include <simple_framer_sync.h>
#include <sx_sptr_magic.h>

#include <cstring>
#include <stdexcept>

namespace {
// Called while d_payload_bytesize is initialised, before d_frame_bytesize is computed from the
// same argument.
int checked_size(int payload_bytesize)
{
    if (payload_bytesize < 0)
        throw std::invalid_argument("sx_simple_framer: payload_bytesize must be >= 0");
    return payload_bytesize;
}
} // namespace

sx_simple_framer_sptr sx_make_simple_framer(int payload_bytesize)
{
    return std::dynamic_pointer_cast<sx_simple_framer>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_simple_framer(payload_bytesize)));
}

sx_simple_framer::sx_simple_framer(int payload_bytesize)
    : sx_block("simple_framer", sx_make_io_signature(1, 1, sizeof(unsigned char)),
               sx_make_io_signature(1, 1, sizeof(unsigned char))),
      d_seqno(0), d_payload_bytesize(checked_size(payload_bytesize)),
      d_frame_bytesize(payload_bytesize + 10)
{
    set_output_multiple(d_frame_bytesize);
}

void sx_simple_framer::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // With a payload of 4, frames take 14 bytes, so 28 output items need 8 input bytes.
    for (int& n : ninput_items_required)
        n = noutput_items / d_frame_bytesize * d_payload_bytesize;
}

int sx_simple_framer::general_work(int noutput_items, std::vector<int>&,
                                   std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    const int nframes = noutput_items / d_frame_bytesize;
    // Filling everything first leaves 0x55 in each frame's last byte, at index payload size + 9,
    // which the loop never writes.
    if (noutput_items > 0)
        std::memset(out, 0x55, size_t(noutput_items));
    for (int f = 0; f < nframes; f++) {
        unsigned char* frame = out + size_t(f) * size_t(d_frame_bytesize);
        for (int k = 0; k < sigmill::detail::simple_framer_sync_bytes; k++)
            frame[k] = (unsigned char)(sigmill::detail::simple_framer_sync >> (56 - 8 * k));
        // Only the low byte is sent, so frame 256 carries 0 again.
        frame[8] = (unsigned char)(d_seqno & 0xff);
        d_seqno++;
        if (d_payload_bytesize > 0)
            std::memcpy(frame + 9, in + size_t(f) * size_t(d_payload_bytesize),
                        size_t(d_payload_bytesize));
    }
    consume_each(nframes * d_payload_bytesize);
    return nframes * d_frame_bytesize;
}
