/*
 * Cuts a byte stream into packet records by plain copying, with no state between calls; the
 * decimation factor given to the base class ties one output record to one packet of input bytes.
 */
#include "atsc_pad.h"

#include <atsc_types.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cstring>

atsc_pad_sptr atsc_make_pad()
{
    return std::dynamic_pointer_cast<atsc_pad>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_pad()));
}

atsc_pad::atsc_pad()
    : sx_sync_decimator("atsc_pad", sx_make_io_signature(1, 1, sizeof(unsigned char)),
                        sx_make_io_signature(1, 1, sizeof(atsc_mpeg_packet)), ATSC_TS_PACKET_BYTES)
{
}

void atsc_pad::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    for (int& n : ninput_items_required)
        n = noutput_items * ATSC_TS_PACKET_BYTES;
}

int atsc_pad::work(int noutput_items, std::vector<const void*>& input_items,
                   std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    atsc_mpeg_packet* out = static_cast<atsc_mpeg_packet*>(output_items[0]);
    // Record 2 takes input bytes 376 to 563. Only data is written; the padding that fills the
    // record to 256 bytes keeps whatever the buffer held.
    for (int i = 0; i < noutput_items; i++)
        std::memcpy(out[i].data, in + i * ATSC_TS_PACKET_BYTES, ATSC_TS_PACKET_BYTES);
    return noutput_items;
}
