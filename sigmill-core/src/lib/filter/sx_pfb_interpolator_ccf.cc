#include <sx_io_signature.h>
#include <sx_pfb_interpolator_ccf.h>
#include <sx_sptr_magic.h>

namespace {

const char* const k_name = "sx_pfb_interpolator_ccf";

} // namespace

// The base constructor refuses an interp of 0, so work can divide by d_rate.
sx_pfb_interpolator_ccf::sx_pfb_interpolator_ccf(unsigned int interp,
                                                 const std::vector<float>& taps)
    : sx_sync_interpolator("pfb_interpolator_ccf", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                           sx_make_io_signature(1, 1, sizeof(sx_complex)), interp),
      d_rate(interp), d_bank(interp, sx_row_placement::forward, taps, k_name, "interp")
{
    set_history(d_bank.taps_per_branch());
}

sx_pfb_interpolator_ccf::~sx_pfb_interpolator_ccf() {}

void sx_pfb_interpolator_ccf::set_taps(const std::vector<float>& taps)
{
    d_bank.set_taps(taps);
}

void sx_pfb_interpolator_ccf::print_taps()
{
    d_bank.print("]\n");
}

int sx_pfb_interpolator_ccf::work(int noutput_items, std::vector<const void*>& input_items,
                                  std::vector<void*>& output_items)
{
    unsigned history;
    if (d_bank.take_update(history)) {
        // The input at hand was sized for the previous branch length, so nothing is filtered until
        // the next call.
        set_history(history);
        return 0;
    }

    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    // Whole groups of I only, also when the graph's cap on items per call
    // is not a multiple of I.
    const int ngroups = noutput_items / static_cast<int>(d_rate);
    // Counts the items written: 7 requested with I = 3 give 2 groups and a return of 6.
    int o = 0;
    for (int p = 0; p < ngroups; p++)
        for (unsigned int j = 0; j < d_rate; j++)
            out[o++] = d_bank.kernel(j)->filter(in + p);
    return o;
}

sx_pfb_interpolator_ccf_sptr sx_make_pfb_interpolator_ccf(unsigned int interp,
                                                          const std::vector<float>& taps)
{
    return std::static_pointer_cast<sx_pfb_interpolator_ccf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_pfb_interpolator_ccf(interp, taps)));
}
