/*
 * Converts a stream of shorts to complex values at two shorts per output item. The constructor
 * declares that ratio as a decimation of 2, and work() passes the buffers to the conversion
 * routine.
 */
#include "sx_interleaved_short_to_complex.h"

#include <sx_sptr_magic.h>
#include <sx_types.h>
#include <sxi_interleaved_short_to_complex.h>

sx_interleaved_short_to_complex_sptr sx_make_interleaved_short_to_complex()
{
    return std::dynamic_pointer_cast<sx_interleaved_short_to_complex>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_interleaved_short_to_complex()));
}

sx_interleaved_short_to_complex::sx_interleaved_short_to_complex()
    : sx_sync_decimator("sx_interleaved_short_to_complex",
                        sx_make_io_signature(1, 1, sizeof(short)),
                        sx_make_io_signature(1, 1, sizeof(sx_complex)), 2)
{
}

int sx_interleaved_short_to_complex::work(int noutput_items, std::vector<const void*>& input_items,
                                          std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return noutput_items;
    // The length is given in shorts, not complex items: 3 outputs mean 6 shorts read.
    sxi_interleaved_short_to_complex(static_cast<const short*>(input_items[0]),
                                     static_cast<sx_complex*>(output_items[0]), 2 * noutput_items);
    return noutput_items;
}
