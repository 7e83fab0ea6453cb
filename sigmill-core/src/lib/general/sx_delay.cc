#include "sx_delay.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

sx_delay_sptr sx_make_delay(size_t itemsize, int delay)
{
    return std::dynamic_pointer_cast<sx_delay>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_delay(itemsize, delay)));
}

sx_delay::sx_delay(size_t itemsize, int delay)
    : sx_block("delay", sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(itemsize)),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(itemsize))),
      d_itemsize(itemsize), d_delta(0)
{
    set_delay(delay);
    d_delta = 0;
}

void sx_delay::set_delay(int delay)
{
    // A negative delay would leave the history below 1.
    if (delay < 0)
        throw std::invalid_argument("sx_delay: delay must be >= 0");

    boost::lock_guard<boost::mutex> guard(d_mutex);
    const int current = static_cast<int>(history()) - 1;
    if (delay == current)
        return;
    d_delta += delay - current;
    set_history(static_cast<unsigned>(delay) + 1);
}

bool sx_delay::check_topology(int ninputs, int noutputs)
{
    // Input i feeds output i.
    return ninputs == noutputs;
}

void sx_delay::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // The history is not added: the preloaded zero items are the delay.
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), noutput_items);
}

int sx_delay::general_work(int noutput_items, std::vector<int>& ninput_items,
                           std::vector<const void*>& input_items, std::vector<void*>& output_items)
{
    boost::lock_guard<boost::mutex> guard(d_mutex);

    // Never read past what the inputs hold, whatever the caller asks for.
    int n = noutput_items;
    for (size_t i = 0; i < input_items.size() && i < ninput_items.size(); i++)
        n = std::min(n, ninput_items[i]);
    if (n <= 0)
        return 0;

    const size_t nstreams = std::min(input_items.size(), output_items.size());

    if (d_delta == 0) {
        for (size_t i = 0; i < nstreams; i++)
            std::memcpy(output_items[i], input_items[i], static_cast<size_t>(n) * d_itemsize);
        consume_each(n);
        return n;
    }

    if (d_delta > 0) {
        // The delay grew: zero items first, then the input that follows.
        const int inserted = std::min(d_delta, n);
        const int from_input = n - inserted;
        for (size_t i = 0; i < nstreams; i++) {
            char* out = static_cast<char*>(output_items[i]);
            std::memset(out, 0, static_cast<size_t>(inserted) * d_itemsize);
            std::memcpy(out + static_cast<size_t>(inserted) * d_itemsize, input_items[i],
                        static_cast<size_t>(from_input) * d_itemsize);
        }
        d_delta -= inserted;
        consume_each(from_input);
        return n;
    }

    // The delay shrank: skip input items, spread over as many calls as needed.
    const int skip = -d_delta;
    const int dropped = std::min(skip, n);
    const int kept = std::max(0, n - skip);
    for (size_t i = 0; i < nstreams; i++) {
        const char* in = static_cast<const char*>(input_items[i]);
        std::memcpy(output_items[i], in + static_cast<size_t>(dropped) * d_itemsize,
                    static_cast<size_t>(kept) * d_itemsize);
    }
    d_delta += dropped;
    consume_each(n);
    return kept;
}
