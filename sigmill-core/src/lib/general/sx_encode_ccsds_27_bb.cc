/*
 * Passes packed bytes through the shared K=7 encoder, 16 symbols to a byte, and stores the
 * returned encoder state for the next call.
 */
#include "sx_encode_ccsds_27_bb.h"

#include "ccsds_k7_code.h"

#include <sx_sptr_magic.h>

sx_encode_ccsds_27_bb_sptr sx_make_encode_ccsds_27_bb()
{
    return std::dynamic_pointer_cast<sx_encode_ccsds_27_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_encode_ccsds_27_bb()));
}

sx_encode_ccsds_27_bb::sx_encode_ccsds_27_bb()
    : sx_sync_interpolator("encode_ccsds_27_bb", sx_make_io_signature(1, 1, 1),
                           sx_make_io_signature(1, 1, 1), 16),
      d_encstate(0)
{
}

int sx_encode_ccsds_27_bb::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    // The count is in input bytes: 32 output items encode 2 bytes. Dropping the returned state
    // would break the code sequence at each call boundary.
    d_encstate = ccsds_k7::encode(static_cast<unsigned char*>(output_items[0]),
                                  static_cast<const unsigned char*>(input_items[0]),
                                  static_cast<unsigned int>(noutput_items / 16), d_encstate);
    return noutput_items;
}
