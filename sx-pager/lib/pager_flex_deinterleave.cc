#include "pager_flex_deinterleave.h"

#include "pageri_bch3221.h"
#include "pageri_deinterleave.h"

#include <sx_sptr_magic.h>

pager_flex_deinterleave_sptr pager_make_flex_deinterleave()
{
    return std::dynamic_pointer_cast<pager_flex_deinterleave>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new pager_flex_deinterleave()));
}

pager_flex_deinterleave::pager_flex_deinterleave()
    : sx_sync_decimator("flex_deinterleave", sx_make_io_signature(1, 1, sizeof(unsigned char)),
                        sx_make_io_signature(1, 1, sizeof(int)), 32),
      d_codewords{}
{
    set_output_multiple(8);
}

int pager_flex_deinterleave::work(int /*noutput_items*/, std::vector<const void*>& input_items,
                                  std::vector<void*>& output_items)
{
    pageri_deinterleave_block(static_cast<const unsigned char*>(input_items[0]), d_codewords,
                              static_cast<int*>(output_items[0]), pageri_bch3221);
    return 8;
}
