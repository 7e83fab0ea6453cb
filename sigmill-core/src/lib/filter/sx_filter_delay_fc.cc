/*
 * Pairs a delayed float stream with a filtered one: the real part of each output is the item at
 * the middle of the filter's window, the imaginary part is the filter's result. The constructor
 * derives both the history and the delay from the kernel's tap count, and work relies on the two
 * agreeing.
 */
#include <fir_kernel_kinds.h>
#include <sx_filter_delay_fc.h>
#include <sx_sptr_magic.h>

namespace {

// Returns its argument so that the check can sit in the initialiser list, ahead of the kernel's
// creation.
const std::vector<float>& checked_taps(const std::vector<float>& taps)
{
    sx_fir_kinds::require_taps("filter_delay_fc", taps);
    return taps;
}

} // namespace

sx_filter_delay_fc_sptr sx_make_filter_delay_fc(const std::vector<float>& taps)
{
    return std::dynamic_pointer_cast<sx_filter_delay_fc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_filter_delay_fc(taps)));
}

sx_filter_delay_fc::sx_filter_delay_fc(const std::vector<float>& taps)
    : sx_sync_block("filter_delay_fc", sx_make_io_signature(1, 2, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_delay(0), d_fir(sx_fir_util::create_sx_fir_fff(checked_taps(taps)))
{
    set_history(d_fir->ntaps());
    // Counted from the oldest item of the window: 5 taps give 2, the exact centre of in0[i] to
    // in0[i + 4].
    d_delay = d_fir->ntaps() / 2;
}

sx_filter_delay_fc::~sx_filter_delay_fc()
{
    delete d_fir;
}

int sx_filter_delay_fc::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>& output_items)
{
    const float* in0 = static_cast<const float*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    switch (input_items.size()) {
    case 1:
        for (int i = 0; i < noutput_items; i++)
            out[i] = sx_complex(in0[i + d_delay], d_fir->filter(&in0[i]));
        break;
    case 2: {
        const float* in1 = static_cast<const float*>(input_items[1]);
        for (int i = 0; i < noutput_items; i++)
            out[i] = sx_complex(in0[i + d_delay], d_fir->filter(&in1[i]));
        break;
    }
    default:
        break;
    }
    return noutput_items;
}
