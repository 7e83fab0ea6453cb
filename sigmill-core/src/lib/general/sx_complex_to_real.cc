/*
 * Builds a block that writes the real part of each complex value as a float. The constructor asks
 * for aligned calls, and work checks on each call whether it got one, taking the aligned kernel if
 * so and a plain loop if not.
 */
#include "sx_complex_to_real.h"

#include <sx_sptr_magic.h>
#include <sx_types.h>
#include <tessel.h>
#include <vlen_item_size.h>

sx_complex_to_real_sptr sx_make_complex_to_real(unsigned int vlen)
{
    return std::dynamic_pointer_cast<sx_complex_to_real>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_complex_to_real(vlen)));
}

sx_complex_to_real::sx_complex_to_real(unsigned int vlen)
    : sx_sync_block(
          "complex_to_real",
          sx_make_io_signature(
              1, 1, sigmill::detail::vlen_item_size(sizeof(sx_complex), vlen, "complex_to_real")),
          sx_make_io_signature(
              1, 1, sigmill::detail::vlen_item_size(sizeof(float), vlen, "complex_to_real"))),
      d_vlen(vlen)
{
    // Calls then start on the kernel library's alignment where possible.
    set_alignment(static_cast<int>(tessel_get_alignment() / sizeof(float)));
}

int sx_complex_to_real::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return noutput_items;
    // The count is in values, not items: 10 items of vlen 3 make 30. The check above keeps
    // negative counts out of this cast.
    const unsigned n = static_cast<unsigned>(noutput_items) * d_vlen;
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // The _a kernel requires aligned buffers, so it may run only when the scheduler reports an
    // aligned call.
    if (!is_unaligned()) {
        tessel_32fc_deinterleave_real_32f_a(out, in, n);
    } else {
        for (unsigned j = 0; j < n; j++)
            out[j] = in[j].real();
    }
    return noutput_items;
}
