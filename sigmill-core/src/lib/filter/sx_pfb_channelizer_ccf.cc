/*
 * Splits a wideband signal into channels: in each pass every input stream feeds one branch filter,
 * the results are placed into the FFT input in a rotated order, and the FFT's bins go out through
 * the channel map. The constructor derives the branch step, the placement table and the output
 * multiple from the oversample rate, and general_work() relies on these agreeing. Taps, map and
 * output count are shared between threads under d_mutex. New taps also change the history, which
 * is left pending until a general_work() call installs it.
 */
#include <sx_fir_util.h>
#include <sx_io_signature.h>
#include <sx_pfb_channelizer_ccf.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace {

const char* const k_name = "sx_pfb_channelizer_ccf";
const char* const k_map_range =
    "sx_pfb_channelizer_ccf::set_channel_map: map range out of bounds.\n";
const char* const k_map_short =
    "sx_pfb_channelizer_ccf::set_channel_map: map shorter than the connected outputs.\n";

} // namespace

sx_pfb_channelizer_ccf::sx_pfb_channelizer_ccf(unsigned int numchans,
                                               const std::vector<float>& taps,
                                               float oversample_rate)
    : sx_block("pfb_channelizer_ccf", sx_make_io_signature(numchans, numchans, sizeof(sx_complex)),
               sx_make_io_signature(1, numchans, sizeof(sx_complex))),
      d_nfilts(numchans), d_oversample_rate(oversample_rate), d_rate_ratio(0), d_output_multiple(1),
      d_taps_per_filter(0), d_connected_outputs(0)
{
    sx_polyphase_check_bank(numchans, taps.size(), k_name, "numchans");
    const float q = static_cast<float>(numchans) / oversample_rate;
    double whole;
    const double frac = std::modf(static_cast<double>(q), &whole);
    // Written as a negation so that NaN is refused too. With 8 channels a rate of 2 gives q = 4
    // and passes, 3 gives 2.667 and fails, and 0.5 gives 16, above the channel count, and fails.
    if (!(frac == 0.0 && whole >= 1.0 && whole <= static_cast<double>(numchans)))
        throw std::invalid_argument(
            "sx_pfb_channelizer: oversample rate must be N/i for i in [1, N]");
    set_relative_rate(1.0 / static_cast<double>(q));

    // The kernels start without taps and must exist before split() hands them to
    // sx_polyphase_split().
    for (unsigned int i = 0; i < d_nfilts; i++)
        d_filters.emplace_back(sx_fir_util::create_sx_fir_ccf(std::vector<float>()));
    d_channel_map.resize(d_nfilts);
    std::iota(d_channel_map.begin(), d_channel_map.end(), 0);

    split(taps);
    d_fft.reset(new sxi_fft_complex(static_cast<int>(d_nfilts), false, 1));

    d_rate_ratio = static_cast<int>(lrintf(static_cast<float>(d_nfilts) / oversample_rate));
    d_idxlut.resize(d_nfilts);
    // The table reverses the order of the streams and rotates it by the branch step, using every
    // FFT slot once. With N = 8 and a step of 4, streams 0 to 7 go to slots 3, 2, 1, 0, 7, 6, 5,
    // 4.
    for (unsigned int j = 0; j < d_nfilts; j++)
        d_idxlut[j] =
            static_cast<int>(d_nfilts - ((j + static_cast<unsigned>(d_rate_ratio)) % d_nfilts) - 1);

    // Passes come in groups that bring the branch cursor back to its start.
    d_output_multiple =
        static_cast<int>(d_nfilts / std::gcd(d_nfilts, static_cast<unsigned int>(d_rate_ratio)));
    // With N = 8 and a step of 6 the multiple is 8 / 2 = 4: the cursor in general_work() visits 5,
    // 3, 1 and 7, and the next pass would start at 5 again.
    set_output_multiple(d_output_multiple);
    set_history(d_new_history.get());
}

sx_pfb_channelizer_ccf::~sx_pfb_channelizer_ccf() {}

void sx_pfb_channelizer_ccf::split(const std::vector<float>& taps)
{
    // Both checks come before any member changes, so a refused prototype leaves the old bank in
    // place. Callers hold d_mutex, except the constructor, whose object no other thread can reach
    // yet.
    sx_polyphase_require(taps.size(), 1, k_name, "the prototype's tap count");
    sx_polyphase_check_coefficients(d_nfilts, taps.size(), k_name, "numchans");
    d_taps_per_filter = sx_polyphase_split(taps, sx_row_placement::forward, d_taps, d_filters);
    // A pass reads from offset n for some branches and n - 1 for others, hence one item beyond the
    // branch length.
    d_new_history.set(d_taps_per_filter + 1);
}

void sx_pfb_channelizer_ccf::set_taps(const std::vector<float>& taps)
{
    boost::mutex::scoped_lock lock(d_mutex);
    split(taps);
}

void sx_pfb_channelizer_ccf::print_taps()
{
    boost::mutex::scoped_lock lock(d_mutex);
    sx_polyphase_print_taps(d_taps, "]\n");
}

sx_polyphase_rows sx_pfb_channelizer_ccf::taps() const
{
    boost::mutex::scoped_lock lock(d_mutex);
    // The copy is finished before the lock is released, so it cannot mix old and new taps.
    return d_taps;
}

void sx_pfb_channelizer_ccf::set_channel_map(const std::vector<int>& map)
{
    boost::mutex::scoped_lock lock(d_mutex);
    if (map.empty())
        return;
    // A throw here leaves the current map untouched. The count of connected outputs is 0 until
    // check_topology() has accepted a graph, so before that a map cannot be too short.
    sx_polyphase_check_map(map, d_nfilts, d_connected_outputs, k_map_range, k_map_short);
    d_channel_map = map;
}

std::vector<int> sx_pfb_channelizer_ccf::channel_map() const
{
    boost::mutex::scoped_lock lock(d_mutex);
    return d_channel_map;
}

bool sx_pfb_channelizer_ccf::check_topology(int, int noutputs)
{
    boost::mutex::scoped_lock lock(d_mutex);
    // Together with the length check in set_channel_map(), this keeps the output index in
    // general_work() within the map.
    if (static_cast<size_t>(noutputs) > d_channel_map.size())
        return false;
    d_connected_outputs = noutputs;
    return true;
}

int sx_pfb_channelizer_ccf::general_work(int noutput_items, std::vector<int>&,
                                         std::vector<const void*>& input_items,
                                         std::vector<void*>& output_items)
{
    boost::mutex::scoped_lock lock(d_mutex);
    unsigned history;
    // This call's input was offered under the old history, so nothing is filtered or consumed.
    if (d_new_history.take(history)) {
        set_history(history);
        return 0;
    }

    // The graph's cap on items per call need not be a whole number of pass
    // groups; the passes of a partial group would run past the output.
    noutput_items -= noutput_items % d_output_multiple;
    const size_t noutputs = output_items.size();
    const int N = static_cast<int>(d_nfilts);
    // C is the number of items to take from each input stream: 4 outputs at a rate of 8 / 6 take
    // 3.
    const int C = static_cast<int>(lrintf(static_cast<float>(noutput_items) / d_oversample_rate));
    sx_complex* fft_in = d_fft->input_buffer();
    const sx_complex* fft_out = d_fft->output_buffer();

    int n = 1, i = -1, o = 0;
    while (n <= C) {
        // i starts at -1, and unsigned wrap-around turns the first step into d_rate_ratio - 1. The
        // two loops below leave i equal to last, so later passes step on from there.
        i = static_cast<int>((static_cast<unsigned>(i) + static_cast<unsigned>(d_rate_ratio)) %
                             d_nfilts);
        const int last = i;
        int j = 0;
        for (; i >= 0; j++, i--)
            fft_in[d_idxlut[j]] =
                d_filters[i]->filter(static_cast<const sx_complex*>(input_items[j]) + n);
        // Branches above the cursor have not yet reached the newest item, so they read one item
        // earlier. The two loops together take each stream once.
        for (i = N - 1; i > last; j++, i--)
            fft_in[d_idxlut[j]] =
                d_filters[i]->filter(static_cast<const sx_complex*>(input_items[j]) + n - 1);
        // The next step will wrap past the last branch, so its pass begins on the next input item.
        // With N = 8 and a step of 6, n rises after cursors 5, 3 and 7: three items for four
        // passes.
        if (last + d_rate_ratio >= N)
            n++;
        d_fft->execute();
        for (size_t m = 0; m < noutputs; m++)
            static_cast<sx_complex*>(output_items[m])[o] = fft_out[d_channel_map[m]];
        o++;
    }
    consume_each(C);
    return noutput_items;
}

sx_pfb_channelizer_ccf_sptr sx_make_pfb_channelizer_ccf(unsigned int numchans,
                                                        const std::vector<float>& taps,
                                                        float oversample_rate)
{
    return std::static_pointer_cast<sx_pfb_channelizer_ccf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_pfb_channelizer_ccf(numchans, taps, oversample_rate)));
}
