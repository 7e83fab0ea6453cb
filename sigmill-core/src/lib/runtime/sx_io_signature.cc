/*
 * Validates and stores the stream limits and item sizes for one side of a block. Each factory ends
 * in sx_make_io_signaturev, so the constructor checks every signature made here and its
 * std::invalid_argument reaches the factory's caller. The size list is never empty after
 * construction, and the lookup by stream number relies on that.
 */
#include <sx_io_signature.h>

#include <algorithm>
#include <stdexcept>

sx_io_signature::sx_io_signature(int min_streams, int max_streams,
                                 const std::vector<int>& sizeof_stream_items)
{
    // SX_IO_UNBOUNDED is -1 and would fail the comparison with the minimum, so it is exempted
    // first: (2, -1) passes, while (2, 1) and (0, -2) throw.
    if (min_streams < 0 || (max_streams != SX_IO_UNBOUNDED && max_streams < min_streams))
        throw std::invalid_argument("sx_io_signature(1)");
    if (sizeof_stream_items.empty())
        throw std::invalid_argument("sx_io_signature(2)");
    // A side without streams carries no items, so its sizes are not examined.
    if (max_streams != 0) {
        if (std::any_of(sizeof_stream_items.begin(), sizeof_stream_items.end(),
                        [](int s) { return s < 1; }))
            throw std::invalid_argument("sx_io_signature(3)");
    }
    d_min_streams = min_streams;
    d_max_streams = max_streams;
    d_sizeof_stream_item = sizeof_stream_items;
}

sx_io_signature::~sx_io_signature() = default;

int sx_io_signature::sizeof_stream_item(int index) const
{
    // A negative index would turn into a huge size_t below and quietly yield the last size.
    if (index < 0)
        throw std::invalid_argument("sx_io_signature::sizeof_stream_item");
    // The list holds at least one size, so size() - 1 cannot wrap. With sizes {4, 8}, index 1 and
    // index 5 both give 8.
    size_t i = std::min(static_cast<size_t>(index), d_sizeof_stream_item.size() - 1);
    return d_sizeof_stream_item[i];
}

sx_io_signature_sptr sx_make_io_signature(int min_streams, int max_streams, int sizeof_stream_item)
{
    return sx_make_io_signaturev(min_streams, max_streams, std::vector<int>{sizeof_stream_item});
}

sx_io_signature_sptr sx_make_io_signature2(int min_streams, int max_streams,
                                           int sizeof_stream_item1, int sizeof_stream_item2)
{
    return sx_make_io_signaturev(min_streams, max_streams,
                                 std::vector<int>{sizeof_stream_item1, sizeof_stream_item2});
}

sx_io_signature_sptr sx_make_io_signature3(int min_streams, int max_streams,
                                           int sizeof_stream_item1, int sizeof_stream_item2,
                                           int sizeof_stream_item3)
{
    return sx_make_io_signaturev(
        min_streams, max_streams,
        std::vector<int>{sizeof_stream_item1, sizeof_stream_item2, sizeof_stream_item3});
}

sx_io_signature_sptr sx_make_io_signaturev(int min_streams, int max_streams,
                                           const std::vector<int>& sizeof_stream_items)
{
    return std::make_shared<sx_io_signature>(min_streams, max_streams, sizeof_stream_items);
}
