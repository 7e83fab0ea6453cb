#include "digital_ofdm_cyclic_prefixer.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_types.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

digital_ofdm_cyclic_prefixer_sptr digital_make_ofdm_cyclic_prefixer(unsigned symbol_size,
                                                                    unsigned prefixed_size)
{
    return std::dynamic_pointer_cast<digital_ofdm_cyclic_prefixer>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_ofdm_cyclic_prefixer(symbol_size, prefixed_size)));
}

digital_ofdm_cyclic_prefixer::digital_ofdm_cyclic_prefixer(unsigned symbol_size,
                                                           unsigned prefixed_size)
    : sx_sync_interpolator("ofdm_cyclic_prefixer",
                           sx_make_io_signature(1, 1, int(symbol_size * sizeof(sx_complex))),
                           sx_make_io_signature(1, 1, sizeof(sx_complex)), prefixed_size),
      d_input_size(symbol_size), d_output_size(prefixed_size)
{
    // The prefix is a copy of the symbol's tail: no longer than the symbol.
    if (prefixed_size < symbol_size || prefixed_size > 2 * symbol_size)
        throw std::invalid_argument("digital_ofdm_cyclic_prefixer: prefixed_size must lie "
                                    "between symbol_size and twice symbol_size");
}

int digital_ofdm_cyclic_prefixer::work(int noutput_items, std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    // A cap on the items per call below one prefixed symbol leaves no room
    // for it: stop with a message rather than write past the space offered.
    if (noutput_items < int(d_output_size)) {
        fprintf(stderr,
                "digital_ofdm_cyclic_prefixer: %d items offered, a prefixed symbol needs %u\n",
                noutput_items, d_output_size);
        return SX_WORK_FINISHED;
    }
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const size_t prefix = d_output_size - d_input_size;
    std::memcpy(&out[prefix], in, d_input_size * sizeof(sx_complex));
    std::memcpy(out, &in[d_input_size - prefix], prefix * sizeof(sx_complex));
    return int(d_output_size);
}
