#include "pager_slicer_fb.h"

#include <sx_sptr_magic.h>

pager_slicer_fb_sptr pager_make_slicer_fb(float alpha)
{
    return std::dynamic_pointer_cast<pager_slicer_fb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new pager_slicer_fb(alpha)));
}

pager_slicer_fb::pager_slicer_fb(float alpha)
    : sx_sync_block("slicer_fb", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(unsigned char))),
      d_alpha(alpha), d_beta(1.0f - alpha), d_avg(0.0f)
{
}

unsigned char pager_slicer_fb::slice(float x)
{
    d_avg = x * d_alpha + d_avg * d_beta;
    float d = x - d_avg;
    if (d > 2.0f)
        return 3;
    if (d > 0.0f)
        return 2;
    if (d < -2.0f)
        return 0;
    return 1;
}

int pager_slicer_fb::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++)
        out[i] = slice(in[i]);
    return noutput_items;
}
