/*
 * Multiplies one complex stream by the conjugate of another through a vector kernel. The
 * constructor sizes the items for vlen values and asks the scheduler for aligned calls; work then
 * picks the aligned or unaligned kernel for each call.
 */
#include "sx_multiply_conjugate_cc.h"

#include <sx_sptr_magic.h>
#include <sx_types.h>
#include <tessel.h>
#include <vlen_item_size.h>

sx_multiply_conjugate_cc_sptr sx_make_multiply_conjugate_cc(unsigned int vlen)
{
    return std::dynamic_pointer_cast<sx_multiply_conjugate_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_multiply_conjugate_cc(vlen)));
}

// The alignment set in the body counts complex values, not bytes: a kernel alignment of 32 bytes
// becomes 32 / 8 = 4.
sx_multiply_conjugate_cc::sx_multiply_conjugate_cc(unsigned int vlen)
    : sx_sync_block(
          "sx_multiply_conjugate_cc",
          sx_make_io_signature(2, 2,
                               sigmill::detail::vlen_item_size(sizeof(sx_complex), vlen,
                                                               "sx_multiply_conjugate_cc")),
          sx_make_io_signature(1, 1,
                               sigmill::detail::vlen_item_size(sizeof(sx_complex), vlen,
                                                               "sx_multiply_conjugate_cc"))),
      d_vlen(vlen)
{
    // Calls then start on the kernel library's alignment where possible.
    set_alignment(static_cast<int>(tessel_get_alignment() / sizeof(sx_complex)));
}

int sx_multiply_conjugate_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    // Must come before the cast to unsigned below, which would turn a negative count into a huge
    // length.
    if (noutput_items <= 0)
        return noutput_items;
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const sx_complex* a = static_cast<const sx_complex*>(input_items[0]);
    const sx_complex* b = static_cast<const sx_complex*>(input_items[1]);
    // Vectors lie back to back, so the kernel gets one flat run: 10 items with vlen 4 are 40
    // products.
    const unsigned n = static_cast<unsigned>(noutput_items) * d_vlen;
    // The _a kernel requires aligned buffers, while the _u kernel takes any address.
    if (!is_unaligned())
        tessel_32fc_x2_multiply_conjugate_32fc_a(out, a, b, n);
    else
        tessel_32fc_x2_multiply_conjugate_32fc_u(out, a, b, n);
    return noutput_items;
}
