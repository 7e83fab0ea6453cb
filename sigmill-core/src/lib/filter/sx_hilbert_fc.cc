/*
 * Pairs each input item with its Hilbert-filtered counterpart to form a complex stream, using one
 * odd-length kernel that is designed in the constructor and stays fixed for the block's life.
 */
#include <sx_fir_util.h>
#include <sx_firdes.h>
#include <sx_hilbert_fc.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

// A one-tap design has no meaningful normalisation (its taps are NaN).
unsigned int checked_ntaps(unsigned int ntaps)
{
    if (ntaps < 2)
        throw std::invalid_argument("hilbert_fc: ntaps must be at least 2");
    // Setting the lowest bit makes an even count odd and leaves an odd one alone, so the window
    // has a single centre item.
    return ntaps | 1;
}

} // namespace

sx_hilbert_fc_sptr sx_make_hilbert_fc(unsigned int ntaps)
{
    return std::dynamic_pointer_cast<sx_hilbert_fc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_hilbert_fc(ntaps)));
}

// d_ntaps is declared before d_hilb and so is initialised first; the filter design reads the
// rounded value and depends on that order.
sx_hilbert_fc::sx_hilbert_fc(unsigned int ntaps)
    : sx_sync_block("hilbert_fc", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_ntaps(checked_ntaps(ntaps)), d_hilb(sx_fir_util::create_sx_fir_fff(sx_firdes::hilbert(
                                         d_ntaps, sx_firdes::WIN_RECTANGULAR, 6.76)))
{
    set_history(d_ntaps);
}

sx_hilbert_fc::~sx_hilbert_fc()
{
    delete d_hilb;
}

int sx_hilbert_fc::work(int noutput_items, std::vector<const void*>& input_items,
                        std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    // The real part is delayed to the middle of the window to line up with the filter output: with
    // 65 taps, output i pairs in[i + 32] with the filter over in[i] to in[i + 64].
    const unsigned int centre = d_ntaps / 2;
    for (int i = 0; i < noutput_items; i++)
        out[i] = sx_complex(in[i + centre], d_hilb->filter(&in[i]));
    return noutput_items;
}
