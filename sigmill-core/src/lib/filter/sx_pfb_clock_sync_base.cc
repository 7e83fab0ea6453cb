/*
 * Sets up what a clock synchroniser needs before it runs: checked arguments, the two filter banks,
 * the history and the starting phase and rate. The constructor does this once, with the derived
 * class supplying its own way to make derivative taps. After that the derived general_work() moves
 * the phase, rate and skip, and forecast() reads the skip back to ask for enough input.
 */
#include <sx_pfb_clock_sync_base.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

void require_finite(double value, const char* who, const char* what)
{
    // Float arguments widen to double exactly, so one test serves both types.
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string(who) + ": " + what + " must be finite");
}

// A non-finite sps, phase or rate bound would leave the phase NaN or
// infinite, and the branch walk would never settle on a branch.
unsigned int checked_arguments(unsigned int filter_size, size_t ntaps, size_t min_taps, double sps,
                               float init_phase, float max_rate_deviation, const char* who)
{
    sx_polyphase_require(filter_size, 1, who, "the filter count");
    sx_polyphase_require(ntaps, min_taps, who, "the prototype's tap count");
    // Both banks, the prototype's and its derivative's, are of this size.
    sx_polyphase_check_bank(filter_size, ntaps, who, "filter_size");
    require_finite(sps, who, "sps");
    // The whole part of sps is an item count (the step and the history).
    if (!(std::fabs(sps) < 1048576.0))
        throw std::invalid_argument(std::string(who) + ": sps must be below 1048576");
    require_finite(init_phase, who, "init_phase");
    require_finite(max_rate_deviation, who, "max_rate_deviation");
    // Passing the value through lets the constructor run all the checks in the initialiser of
    // d_nfilters, which is declared ahead of the banks and so runs before they are made.
    return filter_size;
}

} // namespace

template <class Kernel>
sx_pfb_clock_sync_base<Kernel>::sx_pfb_clock_sync_base(
    const char* name, sx_io_signature_sptr input_signature, sx_io_signature_sptr output_signature,
    const char* who, double sps, const std::vector<float>& taps, size_t min_taps,
    diff_taps_fn create_diff, unsigned int filter_size, float init_phase, float max_rate_deviation,
    sx_row_placement placement, int lookahead)
    : sx_block(name, input_signature, output_signature), d_updated(false), d_sps(std::floor(sps)),
      d_nfilters(static_cast<int>(checked_arguments(filter_size, taps.size(), min_taps, sps,
                                                    init_phase, max_rate_deviation, who))),
      d_max_dev(max_rate_deviation), d_filters(filter_size, placement),
      d_diff_filters(filter_size, placement), d_taps_per_filter(0), d_k(init_phase), d_rate_i(0),
      d_rate_f(0), d_filtnum(0), d_skip(0), d_lookahead(lookahead)
{
    // For sps = 4.3 and 32 branches, d_sps is 4 and the rate is 0.3 * 32 = 9.6 branches, split
    // into d_rate_i = 9 and d_rate_f = 0.6.
    const float rate = static_cast<float>((sps - std::floor(sps)) * d_nfilters);
    d_rate_i = static_cast<float>(static_cast<int>(std::floor(rate)));
    d_rate_f = rate - d_rate_i;
    d_filtnum = static_cast<int>(std::floor(d_k));

    std::vector<float> dtaps;
    // This is a function pointer because a virtual call from a base constructor would not reach
    // the derived class.
    create_diff(taps, dtaps);
    d_filters.split(taps);
    d_taps_per_filter = d_diff_filters.split(dtaps);
    set_history(static_cast<unsigned>(d_taps_per_filter + d_sps));
    // Both banks are read over the same window.
    d_taps_per_filter = std::max(d_taps_per_filter, d_filters.taps_per_branch());
    d_updated = true;
}

template <class Kernel> sx_pfb_clock_sync_base<Kernel>::~sx_pfb_clock_sync_base() {}

template <class Kernel>
void sx_pfb_clock_sync_base<Kernel>::forecast(int noutput_items,
                                              std::vector<int>& ninput_items_required)
{
    // d_skip counts because the next call starts filtering there, not at its first item. With 2
    // outputs, 11 taps, sps 4, lookahead 2 and skip 3 this asks for 22 items;
    // sx_pfb_clock_sync_ccf then has a limit of 22 - 11 - 2 = 9, beyond its start at 3.
    const int n = noutput_items + static_cast<int>(d_taps_per_filter) + static_cast<int>(d_sps) +
                  d_lookahead + d_skip;
    for (int& r : ninput_items_required)
        r = n;
}

template <class Kernel> bool sx_pfb_clock_sync_base<Kernel>::check_topology(int, int noutputs)
{
    // The three monitor streams come together or not at all: sx_pfb_clock_sync_ccf tests just one
    // of their pointers before it writes to all three.
    return noutputs == 1 || noutputs == 4;
}

// The member definitions are in this .cc, so a new kernel type needs its own line here.
template class sx_pfb_clock_sync_base<sx_fir_ccf>;
template class sx_pfb_clock_sync_base<sx_fir_fff>;
