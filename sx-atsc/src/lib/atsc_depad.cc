/*
 * Strips packet records down to their leading transport bytes and lays these end to end. Output is
 * counted in bytes, so one input record answers for 188 output items.
 */
#include "atsc_depad.h"

#include <atsc_types.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cstring>

atsc_depad_sptr atsc_make_depad()
{
    return std::dynamic_pointer_cast<atsc_depad>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_depad()));
}

atsc_depad::atsc_depad()
    : sx_sync_interpolator("atsc_depad", sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet)),
                           sx_make_io_signature(1, 1, sizeof(unsigned char)), ATSC_TS_PACKET_BYTES)
{
}

int atsc_depad::work(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items)
{
    const atsc_mpeg_packet* in = static_cast<const atsc_mpeg_packet*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    // Only whole packets are written: a request for 400 bytes gives n = 2 and returns 376.
    const int n = noutput_items / ATSC_TS_PACKET_BYTES;
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; i++)
        std::memcpy(out + i * ATSC_TS_PACKET_BYTES, in[i].data, ATSC_TS_PACKET_BYTES);
    return n * ATSC_TS_PACKET_BYTES;
}
