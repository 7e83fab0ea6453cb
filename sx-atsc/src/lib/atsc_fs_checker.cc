/*
 * Passes symbols and their tags pairwise, in stream order, through a checker object that the block
 * owns from constructor to destructor. Symbols travel on port 0 and tags on port 1.
 */
#include "atsc_fs_checker.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

atsc_fs_checker_sptr atsc_make_fs_checker()
{
    return std::dynamic_pointer_cast<atsc_fs_checker>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_fs_checker()));
}

// Both ports are declared with the size of a float; this fits the tags because the bit fields of
// syminfo add up to 32 bits.
atsc_fs_checker::atsc_fs_checker()
    : sx_sync_block("atsc_fs_checker", sx_make_io_signature(2, 2, sizeof(float)),
                    sx_make_io_signature(2, 2, sizeof(float))),
      d_fsc(create_atsci_fs_checker())
{
}

atsc_fs_checker::~atsc_fs_checker()
{
    delete d_fsc;
}

int atsc_fs_checker::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    const atsc::syminfo* in_tags = static_cast<const atsc::syminfo*>(input_items[1]);
    float* out = static_cast<float*>(output_items[0]);
    atsc::syminfo* out_tags = static_cast<atsc::syminfo*>(output_items[1]);
    for (int i = 0; i < noutput_items; i++)
        d_fsc->filter(in[i], in_tags[i], &out[i], &out_tags[i]);
    return noutput_items;
}
