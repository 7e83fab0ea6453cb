/*
 * Filters D parallel streams with one polyphase branch each and keeps a single bin of the FFT
 * across the branch outputs. The bank holds the branch filters and any prototype handed over by
 * set_taps, which work picks up at its start, before it filters anything. Each output item costs D
 * branch filters and one whole transform.
 */
#include <sx_io_signature.h>
#include <sx_pfb_decimator_ccf.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

const char* const k_name = "sx_pfb_decimator_ccf";

unsigned int checked_decimation(unsigned int decim, unsigned int channel)
{
    // Zero goes first, since every channel would fail the next test and be blamed instead.
    sx_polyphase_require(decim, 1, k_name, "the decimation");
    if (channel >= decim)
        throw std::invalid_argument("sx_pfb_decimator_ccf: channel must be less than the "
                                    "decimation");
    return decim;
}

} // namespace

sx_pfb_decimator_ccf::sx_pfb_decimator_ccf(unsigned int decim, const std::vector<float>& taps,
                                           unsigned int channel)
    : sx_sync_block("pfb_decimator_ccf", sx_make_io_signature(decim, decim, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_rate(checked_decimation(decim, channel)), d_chan(channel),
      d_bank(decim, sx_row_placement::forward, taps, k_name, "decim")
{
    // Each output reads a window of one branch length from every stream: 10 taps over 4 branches
    // need 3 items.
    set_history(d_bank.taps_per_branch());
    d_fft.reset(new sxi_fft_complex(static_cast<int>(d_rate), false, 1));
}

sx_pfb_decimator_ccf::~sx_pfb_decimator_ccf() {}

void sx_pfb_decimator_ccf::set_taps(const std::vector<float>& taps)
{
    d_bank.set_taps(taps);
}

void sx_pfb_decimator_ccf::print_taps()
{
    d_bank.print("]\n");
}

int sx_pfb_decimator_ccf::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    unsigned history;
    if (d_bank.take_update(history)) {
        // This call's input was supplied under the old history, so longer branches could read past
        // it; filtering waits for the next call.
        set_history(history);
        return 0;
    }

    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    sx_complex* fft_in = d_fft->input_buffer();
    const sx_complex* fft_out = d_fft->output_buffer();
    for (int i = 0; i < noutput_items; i++) {
        // Streams and branches run in opposite order: for D = 4, branch 3 reads input 0 and branch
        // 0 reads input 3.
        for (int j = static_cast<int>(d_rate) - 1; j >= 0; j--)
            fft_in[j] = d_bank.kernel(j)->filter(
                static_cast<const sx_complex*>(input_items[d_rate - 1 - j]) + i);
        d_fft->execute();
        out[i] = fft_out[d_chan];
    }
    return noutput_items;
}

sx_pfb_decimator_ccf_sptr
sx_make_pfb_decimator_ccf(unsigned int decim, const std::vector<float>& taps, unsigned int channel)
{
    return std::static_pointer_cast<sx_pfb_decimator_ccf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_pfb_decimator_ccf(decim, taps, channel)));
}
