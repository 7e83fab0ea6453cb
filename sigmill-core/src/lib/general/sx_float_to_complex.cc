/*
 * Builds complex vectors from one or two float inputs. The constructor sizes both signatures by
 * vlen, so an item is a whole vector, and work() then treats each buffer as one flat run of
 * scalars. The number of connected inputs is looked at once per call, outside the loops.
 */
#include "sx_float_to_complex.h"

#include <sx_sptr_magic.h>
#include <sx_types.h>
#include <vlen_item_size.h>

sx_float_to_complex_sptr sx_make_float_to_complex(unsigned int vlen)
{
    return std::dynamic_pointer_cast<sx_float_to_complex>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_float_to_complex(vlen)));
}

sx_float_to_complex::sx_float_to_complex(unsigned int vlen)
    : sx_sync_block(
          "sx_float_to_complex",
          sx_make_io_signature(
              1, 2, sigmill::detail::vlen_item_size(sizeof(float), vlen, "sx_float_to_complex")),
          sx_make_io_signature(
              1, 1,
              sigmill::detail::vlen_item_size(sizeof(sx_complex), vlen, "sx_float_to_complex"))),
      d_vlen(vlen)
{
}

int sx_float_to_complex::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    // A negative count has to leave here, since the unsigned cast below would turn it into a huge
    // loop bound.
    if (noutput_items <= 0)
        return noutput_items;
    // Counts scalars, not items: 3 items with vlen 4 give 12.
    const unsigned n = static_cast<unsigned>(noutput_items) * d_vlen;
    const float* re = static_cast<const float*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    if (input_items.size() > 1) {
        const float* im = static_cast<const float*>(input_items[1]);
        for (unsigned j = 0; j < n; j++)
            out[j] = sx_complex(re[j], im[j]);
    } else {
        for (unsigned j = 0; j < n; j++)
            out[j] = sx_complex(re[j], 0.0f);
    }
    return noutput_items;
}
