/*
 * Conjugates a complex stream item by item, keeping no state between calls. The constructor
 * requests an alignment in items, and work picks the aligned or the unaligned kernel according to
 * what the scheduler delivered.
 */
#include "sx_conjugate_cc.h"

#include <sx_sptr_magic.h>
#include <sx_types.h>
#include <tessel.h>

sx_conjugate_cc_sptr sx_make_conjugate_cc()
{
    return std::dynamic_pointer_cast<sx_conjugate_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_conjugate_cc()));
}

// The alignment is divided by the 8 bytes of a complex value, so 32 bytes become a multiple of 4
// items.
sx_conjugate_cc::sx_conjugate_cc()
    : sx_sync_block("conjugate_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex)))
{
    // Calls then start on the kernel library's alignment where possible.
    set_alignment(static_cast<int>(tessel_get_alignment() / sizeof(sx_complex)));
}

int sx_conjugate_cc::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    // Returning early keeps a negative count from becoming a huge unsigned one.
    if (noutput_items <= 0)
        return noutput_items;
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    const unsigned n = static_cast<unsigned>(noutput_items);
    if (!is_unaligned())
        tessel_32fc_conjugate_32fc_a(out, in, n);
    else
        tessel_32fc_conjugate_32fc_u(out, in, n);
    return noutput_items;
}
