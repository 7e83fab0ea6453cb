/*
 * Interleaves several inputs by copying runs of items in rotation. The constructor validates the
 * lengths and settles on the first input with a non-zero one; general_work then copies the longest
 * run that the turn, the input and the output space allow, and calls increment_stream when a turn
 * is complete. d_stream and d_residual hold the position between calls, so a turn may be split
 * across several.
 */
#include "sx_stream_mux.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
// The turn search needs at least one positive length, and a negative length
// would make a turn that never ends.
const std::vector<int>& checked_lengths(const std::vector<int>& lengths)
{
    if (lengths.empty())
        throw std::invalid_argument("sx_stream_mux: lengths must not be empty");
    bool positive = false;
    for (int n : lengths) {
        if (n < 0)
            throw std::invalid_argument("sx_stream_mux: lengths must be >= 0");
        if (n > 0)
            positive = true;
    }
    if (!positive)
        throw std::invalid_argument("sx_stream_mux: at least one length must be > 0");
    return lengths;
}
} // namespace

sx_stream_mux_sptr sx_make_stream_mux(size_t itemsize, const std::vector<int>& lengths)
{
    return std::dynamic_pointer_cast<sx_stream_mux>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_stream_mux(itemsize, lengths)));
}

sx_stream_mux::sx_stream_mux(size_t itemsize, const std::vector<int>& lengths)
    : sx_block("stream_mux", sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(itemsize)),
               sx_make_io_signature(1, 1, static_cast<int>(itemsize))),
      d_itemsize(itemsize), d_stream(0), d_residual(0), d_lengths(checked_lengths(lengths))
{
    // checked_lengths has run by now; without its guarantee of a positive entry the search in
    // increment_stream would never end.
    if (d_lengths[0] == 0)
        increment_stream();
    d_residual = d_lengths[static_cast<size_t>(d_stream)];
}

bool sx_stream_mux::check_topology(int ninputs, int)
{
    // One length per connected input.
    return ninputs >= 0 && static_cast<size_t>(ninputs) == d_lengths.size();
}

void sx_stream_mux::increment_stream()
{
    const size_t n = d_lengths.size();
    // The modulo wraps round, and with a single non-zero length the search comes back to the same
    // input.
    do {
        d_stream = static_cast<int>((static_cast<size_t>(d_stream) + 1) % n);
    } while (d_lengths[static_cast<size_t>(d_stream)] == 0);
    d_residual = d_lengths[static_cast<size_t>(d_stream)];
}

void sx_stream_mux::forecast(int, std::vector<int>& ninput_items_required)
{
    // One item of every input that takes turns, whatever is asked for.
    for (size_t i = 0; i < ninput_items_required.size(); i++)
        ninput_items_required[i] = i < d_lengths.size() && d_lengths[i] != 0 ? 1 : 0;
}

int sx_stream_mux::general_work(int noutput_items, std::vector<int>& ninput_items,
                                std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    // Items used from each input during this call. The input pointers and counts are read as they
    // stood on entry, so offsets and remainders have to allow for these.
    std::vector<int> taken(d_lengths.size(), 0);
    char* out = static_cast<char*>(output_items[0]);
    int produced = 0;

    for (;;) {
        const size_t s = static_cast<size_t>(d_stream);
        // With lengths {2, 1}, 3 items on each input and room for 5, the runs are 2, 1 and 1;
        // input 0 is then dry, so 4 items are returned with d_residual at 1.
        const int r = std::min({d_residual, ninput_items[s] - taken[s], noutput_items - produced});
        if (r <= 0)
            break;
        std::memcpy(out + static_cast<size_t>(produced) * d_itemsize,
                    static_cast<const char*>(input_items[s]) +
                        static_cast<size_t>(taken[s]) * d_itemsize,
                    static_cast<size_t>(r) * d_itemsize);
        taken[s] += r;
        produced += r;
        d_residual -= r;
        consume(d_stream, r);
        if (d_residual == 0)
            increment_stream();
    }
    return produced;
}
