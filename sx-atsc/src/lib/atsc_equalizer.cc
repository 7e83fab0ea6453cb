/*
 * Runs symbols through an LMS equaliser and sends the tags along, shifted to stay aligned with the
 * filtered symbols. The block owns the equaliser that its constructor creates and its destructor
 * deletes.
 */
#include "atsc_equalizer.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <atsc_syminfo.h>

#include <cstring>

atsc_equalizer_sptr atsc_make_equalizer()
{
    return std::dynamic_pointer_cast<atsc_equalizer>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new atsc_equalizer()));
}

atsc_equalizer::atsc_equalizer()
    : sx_sync_block("atsc_equalizer", sx_make_io_signature(2, 2, sizeof(float)),
                    sx_make_io_signature(2, 2, sizeof(float))),
      d_equalizer(create_atsci_equalizer_lms())
{
}

atsc_equalizer::~atsc_equalizer()
{
    delete d_equalizer;
}

void atsc_equalizer::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // The filter looks beyond the outputs it produces, so both inputs need a further ntaps items.
    for (int& n : ninput_items_required)
        n = noutput_items + d_equalizer->ntaps();
}

int atsc_equalizer::work(int noutput_items, std::vector<const void*>& input_items,
                         std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    const atsc::syminfo* in_tags = static_cast<const atsc::syminfo*>(input_items[1]);
    float* out = static_cast<float*>(output_items[0]);
    atsc::syminfo* out_tags = static_cast<atsc::syminfo*>(output_items[1]);
    // D is the offset from an output to the input symbol it stands for: with D = 51, output 0
    // takes in_tags[51]. The filter and the tag copy must use the same offset, or symbols and tags
    // drift apart.
    const int D = d_equalizer->ntaps() - d_equalizer->npretaps() - 1;
    d_equalizer->filter(in, &in_tags[D], out, noutput_items);
    std::memcpy(out_tags, &in_tags[D], noutput_items * sizeof(atsc::syminfo));
    return noutput_items;
}
