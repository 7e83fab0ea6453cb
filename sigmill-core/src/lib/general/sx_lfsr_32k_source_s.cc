/*
 * Streams a fixed word table cyclically. The constructor fills the block's own table, and work
 * resumes at the index where the previous call stopped, so the pattern runs on unbroken however
 * the output is cut into calls.
 */
#include "sx_lfsr_32k_source_s.h"

#include <sx_sptr_magic.h>

sx_lfsr_32k_source_s_sptr sx_make_lfsr_32k_source_s()
{
    return std::dynamic_pointer_cast<sx_lfsr_32k_source_s>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_lfsr_32k_source_s()));
}

sx_lfsr_32k_source_s::sx_lfsr_32k_source_s()
    : sx_sync_block("lfsr_32k_source_s", sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, sizeof(short))),
      d_index(0), d_buffer(sigmill::detail::lfsr_32k_table())
{
}

int sx_lfsr_32k_source_s::work(int noutput_items, std::vector<const void*>&,
                               std::vector<void*>& output_items)
{
    short* out = static_cast<short*>(output_items[0]);
    int index = d_index;
    for (int i = 0; i < noutput_items; i++) {
        out[i] = short(d_buffer[size_t(index)]);
        // Wraps right after the last entry: with 2047 words, index 2046 is followed by 0.
        if (++index == sigmill::detail::lfsr_32k_table_size)
            index = 0;
    }
    d_index = index;
    return noutput_items;
}
