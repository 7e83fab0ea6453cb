#include "sx_repeat.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_repeat_sptr sx_make_repeat(size_t sizeof_stream_item, int repeat)
{
    return std::dynamic_pointer_cast<sx_repeat>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_repeat(sizeof_stream_item, repeat)));
}

sx_repeat::sx_repeat(size_t sizeof_stream_item, int repeat)
    : sx_sync_interpolator("extend",
                           sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)),
                           sx_make_io_signature(1, 1, static_cast<int>(sizeof_stream_item)),
                           // A count below 1 is above INT_MAX as unsigned: refused there.
                           static_cast<unsigned>(repeat)),
      d_repeat(repeat), d_itemsize(sizeof_stream_item)
{
}

int sx_repeat::work(int noutput_items, std::vector<const void*>& input_items,
                    std::vector<void*>& output_items)
{
    const char* in = static_cast<const char*>(input_items[0]);
    char* out = static_cast<char*>(output_items[0]);
    const int ninput = noutput_items / d_repeat;
    for (int i = 0; i < ninput; i++) {
        for (int j = 0; j < d_repeat; j++) {
            std::memcpy(out, in, d_itemsize);
            out += d_itemsize;
        }
        in += d_itemsize;
    }
    // Only whole groups are written: a call size that is not a multiple of
    // the count reports the items actually written, never a partial group.
    return ninput * d_repeat;
}
