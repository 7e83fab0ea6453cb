/*
 * Combines channel streams into one faster stream: work places one item per input into the FFT
 * bins, transforms them and runs the results through buffered branch filters. set_taps fills those
 * filters directly and leaves the new history for work to install, while set_channel_map redirects
 * inputs to other bins. The mutex keeps both from changing anything in the middle of a work call.
 * FFT input bins, filter delay lines and d_state persist between calls, so each of them affects
 * later output.
 */
#include <sx_io_signature.h>
#include <sx_pfb_synthesizer_ccf.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

const char* const k_name = "sx_pfb_synthesizer_ccf";
const char* const k_map_range =
    "sx_pfb_synthesizer_ccf::set_channel_map: map range out of bounds.\n";
const char* const k_map_short =
    "sx_pfb_synthesizer_ccf::set_channel_map: map shorter than the connected inputs.\n";

} // namespace

sx_pfb_synthesizer_ccf::sx_pfb_synthesizer_ccf(unsigned int numchans,
                                               const std::vector<float>& taps, bool twox)
    : sx_sync_interpolator("pfb_synthesizer_ccf",
                           sx_make_io_signature(1, numchans, sizeof(sx_complex)),
                           sx_make_io_signature(1, 1, sizeof(sx_complex)), numchans),
      d_numchans(numchans), d_twox(1), d_state(0), d_taps_per_filter(0), d_connected_inputs(0)
{
    // Twice oversampled, each of the two banks has numchans branches and
    // numchans * T coefficients, zeros included.
    sx_polyphase_check_bank(numchans, taps.size(), k_name, "numchans");
    if (twox) {
        if (numchans % 2 != 0)
            throw std::invalid_argument("sx_pfb_synthesizer_ccf: number of channels must be even "
                                        "for 2x oversampling.\n");
        d_twox = 2;
    }
    const unsigned int nbins = d_twox * d_numchans;
    // The filters must exist before set_taps, which loads coefficients into them; the empty taps
    // are placeholders until then.
    for (unsigned int i = 0; i < nbins; i++)
        d_filters.emplace_back(new sxi_fir_filter_with_buffer_ccf(std::vector<float>()));
    d_channel_map.resize(nbins);
    std::iota(d_channel_map.begin(), d_channel_map.end(), 0);

    set_taps(taps);
    d_fft.reset(new sxi_fft_complex(static_cast<int>(nbins), false, 1));
    // work writes just the bins of connected inputs, so the others must start at zero and stay
    // there.
    std::fill(d_fft->input_buffer(), d_fft->input_buffer() + nbins, sx_complex(0, 0));
    set_output_multiple(static_cast<int>(d_numchans));
    // Valid only after set_taps, which stores the history read here.
    set_history(d_new_history.get());
}

sx_pfb_synthesizer_ccf::~sx_pfb_synthesizer_ccf() {}

void sx_pfb_synthesizer_ccf::set_taps(const std::vector<float>& taps)
{
    // The buffered branch filters cannot hold an empty delay line.
    sx_polyphase_require(taps.size(), 1, k_name, "the prototype's tap count");
    sx_polyphase_check_coefficients(d_numchans, taps.size(), k_name, "numchans");
    // Taken after the checks, so a refused prototype leaves the block untouched. The two helpers
    // must not lock again, as this mutex is not recursive.
    boost::mutex::scoped_lock lock(d_mutex);
    if (d_twox == 1)
        set_taps1(taps);
    else
        set_taps2(taps);
}

void sx_pfb_synthesizer_ccf::set_taps1(const std::vector<float>& taps)
{
    d_taps_per_filter = sx_polyphase_split(taps, sx_row_placement::forward, d_taps, d_filters);
    // The filters keep their own delay lines, so the extra history is not their window: work reads
    // from the oldest item on, which gives the lag of T items.
    d_new_history.set(d_taps_per_filter + 1);
}

void sx_pfb_synthesizer_ccf::set_taps2(const std::vector<float>& taps)
{
    const unsigned int N = d_numchans;
    const unsigned int T = sx_polyphase_taps_per_branch(taps.size(), N);
    std::vector<float> e(taps);
    // Zero padding to N * T keeps the index c + j * N below in range for the last branches.
    e.resize(static_cast<size_t>(N) * T, 0.0f);
    d_taps.resize(2 * N);
    for (unsigned int c = 0; c < N; c++) {
        std::vector<float> even(T, 0.0f), odd(T, 0.0f);
        // Each tap keeps its place and the other bank gets a zero there, so the delays stay right.
        // With N = 2 and taps 1 to 7, T is 4 and branch 1 holds 2, 4, 6, 0: even becomes {2, 0, 6,
        // 0} and odd {0, 4, 0, 0}.
        for (unsigned int j = 0; j < T; j++)
            (j % 2 == 0 ? even : odd)[j] = e[c + static_cast<size_t>(j) * N];
        d_filters[c]->set_taps(even);
        d_filters[N + c]->set_taps(odd);
        // The swaps empty the local vectors into d_taps, so they must follow the set_taps calls
        // that read them.
        d_taps[c].swap(even);
        d_taps[N + c].swap(odd);
    }
    d_taps_per_filter = T;
    d_new_history.set(T + 1);
}

void sx_pfb_synthesizer_ccf::print_taps()
{
    boost::mutex::scoped_lock lock(d_mutex);
    sx_polyphase_print_taps(d_taps, "]\n");
}

sx_polyphase_rows sx_pfb_synthesizer_ccf::taps() const
{
    boost::mutex::scoped_lock lock(d_mutex);
    return d_taps;
}

void sx_pfb_synthesizer_ccf::set_channel_map(const std::vector<int>& map)
{
    boost::mutex::scoped_lock lock(d_mutex);
    if (map.empty())
        return;
    const unsigned int nbins = d_twox * d_numchans;
    sx_polyphase_check_map(map, nbins, d_connected_inputs, k_map_range, k_map_short);
    d_channel_map = map;
    // A bin the new map no longer uses would otherwise keep its last item and go on feeding it
    // into every transform. Changing {0, 1} to {0, 2} would leave bin 1 stuck this way.
    std::fill(d_fft->input_buffer(), d_fft->input_buffer() + nbins, sx_complex(0, 0));
}

std::vector<int> sx_pfb_synthesizer_ccf::channel_map() const
{
    boost::mutex::scoped_lock lock(d_mutex);
    return d_channel_map;
}

bool sx_pfb_synthesizer_ccf::check_topology(int ninputs, int)
{
    boost::mutex::scoped_lock lock(d_mutex);
    // A map set before any inputs are connected is checked against a count of 0, so one that is
    // too short is caught here. The count stored below then bars later maps that are too short,
    // which keeps the map lookup in work within bounds.
    if (static_cast<size_t>(ninputs) > d_channel_map.size())
        return false;
    d_connected_inputs = ninputs;
    return true;
}

int sx_pfb_synthesizer_ccf::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    boost::mutex::scoped_lock lock(d_mutex);
    unsigned history;
    if (d_new_history.take(history)) {
        set_history(history);
        return 0;
    }

    const unsigned int N = d_numchans;
    const size_t ninputs = input_items.size();
    const unsigned int ngroups = static_cast<unsigned int>(noutput_items) / N;
    sx_complex* fft_in = d_fft->input_buffer();
    const sx_complex* fft_out = d_fft->output_buffer();
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);

    for (unsigned int g = 0; g < ngroups; g++) {
        // Should two inputs share a bin, the later one replaces the earlier; they are not summed.
        for (size_t i = 0; i < ninputs; i++)
            fft_in[d_channel_map[i]] = static_cast<const sx_complex*>(input_items[i])[g];
        d_fft->execute();
        if (d_twox == 1) {
            for (unsigned int c = 0; c < N; c++)
                out[c] = d_filters[c]->filter(fft_out[c]);
        } else {
            // With N = 4 and d_state 0, the even bank takes FFT outputs 0 to 3 and the odd bank 4
            // to 7; the next position swaps them. d_state is a member so that the alternation
            // continues across calls.
            const unsigned int a = d_state * N, b = (1 - d_state) * N;
            for (unsigned int c = 0; c < N; c++)
                out[c] =
                    d_filters[c]->filter(fft_out[a + c]) + d_filters[N + c]->filter(fft_out[b + c]);
            d_state = 1 - d_state;
        }
        out += N;
    }
    // Only whole groups are written, also when the graph's cap on items per
    // call is not a multiple of N.
    return static_cast<int>(ngroups * N);
}

sx_pfb_synthesizer_ccf_sptr sx_make_pfb_synthesizer_ccf(unsigned int numchans,
                                                        const std::vector<float>& taps, bool twox)
{
    return sx_pfb_synthesizer_ccf_sptr(new sx_pfb_synthesizer_ccf(numchans, taps, twox));
}
