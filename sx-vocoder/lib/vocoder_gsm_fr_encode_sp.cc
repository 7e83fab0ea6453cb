/*
 * Runs libgsm's encoder as a 160-to-1 decimator, with one handle made in the constructor, advanced
 * by each work call and freed in the destructor.
 */
#include "vocoder_gsm_fr_encode_sp.h"

#include <sx_sptr_magic.h>

#include <gsm.h>

#include <stdexcept>

vocoder_gsm_fr_encode_sp_sptr vocoder_make_gsm_fr_encode_sp()
{
    return std::dynamic_pointer_cast<vocoder_gsm_fr_encode_sp>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_gsm_fr_encode_sp()));
}

vocoder_gsm_fr_encode_sp::vocoder_gsm_fr_encode_sp()
    : sx_sync_decimator("vocoder_gsm_fr_encode_sp", sx_make_io_signature(1, 1, sizeof(short)),
                        sx_make_io_signature(1, 1, sizeof(gsm_frame)), 160),
      d_gsm(gsm_create())
{
    if (!d_gsm)
        throw std::runtime_error("vocoder_gsm_fr_encode_sp: gsm_create failed");
}

vocoder_gsm_fr_encode_sp::~vocoder_gsm_fr_encode_sp()
{
    gsm_destroy(static_cast<gsm>(d_gsm));
}

int vocoder_gsm_fr_encode_sp::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    // libgsm does not write through the sample pointer; its prototype is not const.
    gsm_signal* in = const_cast<gsm_signal*>(static_cast<const gsm_signal*>(input_items[0]));
    gsm_byte* out = static_cast<gsm_byte*>(output_items[0]);
    // noutput_items counts frames here, not samples: for 2, k = 1 reads samples 160 to 319 and
    // writes bytes 33 to 65. The frames must go through in stream order, because the handle
    // carries the codec state from one to the next.
    for (int k = 0; k < noutput_items; k++)
        gsm_encode(static_cast<gsm>(d_gsm), in + 160 * k, out + sizeof(gsm_frame) * k);
    return noutput_items;
}
