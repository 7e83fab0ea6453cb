/*
 * Turns one input stream into one output stream at a new rate by walking a phase through two
 * filter banks and joining each pair of results linearly. The constructor checks the arguments,
 * converts the rate into a whole and a fractional branch step, fills both banks and sets the
 * history. general_work() then moves three things together: the input position, the branch and the
 * fraction between branches. All three are kept in members between calls, so a change to one must
 * keep the others in step.
 */
#include <sx_io_signature.h>
#include <sx_pfb_arb_resampler.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The primary template has no body, so an item type without a name of its own here cannot be
// built.
template <class T> const char* block_name();
template <> const char* block_name<sx_complex>()
{
    return "pfb_arb_resampler_ccf";
}
template <> const char* block_name<float>()
{
    return "pfb_arb_resampler_fff";
}

template <class T>
unsigned int checked_filter_size(float rate, unsigned int filter_size, size_t ntaps)
{
    const std::string who = std::string("sx_") + block_name<T>();
    // NaN compares unequal to 0, so it needs a test of its own.
    if (rate == 0.0f || std::isnan(rate))
        throw std::invalid_argument(who + ": the resampling rate must not be 0");
    // An infinite rate would make outputs for ever from a finite input.
    if (std::isinf(rate))
        throw std::invalid_argument(who + ": the resampling rate must be finite");
    sx_polyphase_require(filter_size, 1, who.c_str(), "the filter size");
    // The derivative prototype needs a difference of two taps.
    sx_polyphase_require(ntaps, 2, who.c_str(), "the prototype's tap count");
    // Both banks, the prototype's and its derivative's, are of this size.
    return sx_polyphase_check_bank(filter_size, ntaps, who, "filter_size");
}

} // namespace

template <class T>
sx_pfb_arb_resampler<T>::sx_pfb_arb_resampler(float rate, const std::vector<float>& taps,
                                              unsigned int filter_size)
    : sx_block(block_name<T>(), sx_make_io_signature(1, 1, sizeof(T)),
               sx_make_io_signature(1, 1, sizeof(T))),
      d_int_rate(checked_filter_size<T>(rate, filter_size, taps.size())), d_dec_rate(0),
      d_flt_rate(0), d_acc(0), d_last_filter(0), d_start_index(0),
      d_filters(filter_size, sx_row_placement::reversed),
      d_diff_filters(filter_size, sx_row_placement::reversed), d_taps_per_filter(0),
      d_updated(false)
{
    // A negative rate is refused here, before it reaches the phase steps.
    set_relative_rate(static_cast<double>(rate));
    // x is the number of branches to advance per output: with 32 branches and rate 0.75 it is
    // 42.667, kept as 42 whole steps and a fraction of 0.667. A rate above the branch count gives
    // 0 whole steps, so outputs can share a branch and differ only in d_acc.
    const float x = static_cast<float>(d_int_rate) / rate;
    d_dec_rate = static_cast<unsigned int>(std::floor(x));
    d_flt_rate = x - static_cast<float>(d_dec_rate);

    std::vector<float> dtaps;
    create_diff_taps(taps, dtaps);
    d_filters.split(taps);
    d_taps_per_filter = d_diff_filters.split(dtaps);
    set_history(d_taps_per_filter + 1);
    d_updated = true;
}

template <class T> sx_pfb_arb_resampler<T>::~sx_pfb_arb_resampler() {}

template <class T>
void sx_pfb_arb_resampler<T>::create_diff_taps(const std::vector<float>& taps,
                                               std::vector<float>& diff)
{
    diff.clear();
    // With fewer than two taps there is no difference to repeat, and diff.back() below would read
    // an empty vector.
    if (taps.size() < 2)
        return;
    for (size_t i = 0; i + 1 < taps.size(); i++)
        diff.push_back(taps[i + 1] - taps[i]);
    // {1, 3, 6} becomes {2, 3, 3}. With equal lengths both banks have the same number of taps per
    // branch, which the shared window in general_work() relies on.
    diff.push_back(diff.back());
}

template <class T> void sx_pfb_arb_resampler<T>::print_taps()
{
    d_filters.print("]");
}

template <class T>
int sx_pfb_arb_resampler<T>::general_work(int noutput_items, std::vector<int>& ninput_items,
                                          std::vector<const void*>& input_items,
                                          std::vector<void*>& output_items)
{
    if (d_updated) {
        d_updated = false;
        return 0;
    }
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);

    int i = 0;
    int c = d_start_index;
    unsigned int j = d_last_filter;
    // The subtraction is signed: an input shorter than a branch gives a negative limit and the
    // loop is skipped.
    const int limit = ninput_items[0] - static_cast<int>(d_taps_per_filter);
    while (i < noutput_items && c < limit) {
        while (j < d_int_rate && i < noutput_items) {
            const T o0 = d_filters.kernel(j)->filter(in + c);
            const T o1 = d_diff_filters.kernel(j)->filter(in + c);
            out[i++] = o0 + o1 * d_acc;
            d_acc += d_flt_rate;
            // d_acc is below 2 here, so its floor adds at most one extra branch. With steps 42 and
            // 0.667 over 32 branches, j goes from 0 to 42, wraps to 10 with c one further, then
            // reaches 10 + 42 + 1 = 53 and wraps to 21.
            j += d_dec_rate + static_cast<int>(std::floor(d_acc));
            d_acc = std::fmod(d_acc, 1.0f);
        }
        // When the output fills first, j is left unwrapped, possibly at or above d_int_rate; the
        // next call then skips the inner loop and wraps it here before filtering.
        if (i < noutput_items) {
            c = static_cast<int>(static_cast<float>(c) + static_cast<float>(j / d_int_rate));
            j = j % d_int_rate;
        }
    }
    d_last_filter = j;
    // At low rates c can jump past the input: c = 130 with 100 items consumes 100 and starts the
    // next call at 30.
    d_start_index = std::max(0, c - ninput_items[0]);
    consume_each(std::min(ninput_items[0], c));
    return i;
}

// The member definitions are in this .cc, so each item type needs an instantiation here to match
// the extern declarations in the header.
template class sx_pfb_arb_resampler<sx_complex>;
template class sx_pfb_arb_resampler<float>;

namespace {

template <class T>
std::shared_ptr<sx_pfb_arb_resampler<T>> make_block(float rate, const std::vector<float>& taps,
                                                    unsigned int filter_size)
{
    return std::static_pointer_cast<sx_pfb_arb_resampler<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_pfb_arb_resampler<T>(rate, taps, filter_size)));
}

} // namespace

sx_pfb_arb_resampler_ccf_sptr
sx_make_pfb_arb_resampler_ccf(float rate, const std::vector<float>& taps, unsigned int filter_size)
{
    return make_block<sx_complex>(rate, taps, filter_size);
}

sx_pfb_arb_resampler_fff_sptr
sx_make_pfb_arb_resampler_fff(float rate, const std::vector<float>& taps, unsigned int filter_size)
{
    return make_block<float>(rate, taps, filter_size);
}
