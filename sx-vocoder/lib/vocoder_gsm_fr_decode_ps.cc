/*
 * Runs libgsm's decoder as a 1-to-160 interpolator: the constructor makes one handle, each work
 * call advances its state frame by frame, and the destructor frees it.
 */
#include "vocoder_gsm_fr_decode_ps.h"

#include <sx_sptr_magic.h>

#include <gsm.h>

#include <stdexcept>

vocoder_gsm_fr_decode_ps_sptr vocoder_make_gsm_fr_decode_ps()
{
    return std::dynamic_pointer_cast<vocoder_gsm_fr_decode_ps>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new vocoder_gsm_fr_decode_ps()));
}

vocoder_gsm_fr_decode_ps::vocoder_gsm_fr_decode_ps()
    : sx_sync_interpolator("vocoder_gsm_fr_decode_ps",
                           sx_make_io_signature(1, 1, sizeof(gsm_frame)),
                           sx_make_io_signature(1, 1, sizeof(short)), 160),
      d_gsm(gsm_create())
{
    // A throw here skips the destructor, and with a null handle there is nothing for it to free.
    if (!d_gsm)
        throw std::runtime_error("vocoder_gsm_fr_decode_ps: gsm_create failed");
}

vocoder_gsm_fr_decode_ps::~vocoder_gsm_fr_decode_ps()
{
    gsm_destroy(static_cast<gsm>(d_gsm));
}

int vocoder_gsm_fr_decode_ps::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    // libgsm does not write through the frame pointer; its prototype is not const.
    gsm_byte* in = const_cast<gsm_byte*>(static_cast<const gsm_byte*>(input_items[0]));
    gsm_signal* out = static_cast<gsm_signal*>(output_items[0]);
    // noutput_items counts samples, so 320 means two frames: k = 1 reads from byte 33 and writes
    // from sample 160.
    for (int k = 0; k < noutput_items / 160; k++)
        gsm_decode(static_cast<gsm>(d_gsm), in + sizeof(gsm_frame) * k, out + 160 * k);
    return noutput_items;
}
