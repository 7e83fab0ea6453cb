#pragma once
// I/O signature: the number of streams one side of a block accepts and the
// item size of each stream.

#include <sx_runtime_types.h>

#include <vector>

// The maximum stream count that means "no upper limit".
constexpr int SX_IO_UNBOUNDED = -1;

// Describes the inputs or the outputs of a block: at least min and at most
// max streams (SX_IO_UNBOUNDED for no limit), and an item size per stream
// number, the last size repeating for every later stream. Immutable once
// made; shared between blocks through sx_io_signature_sptr.
class sx_io_signature {
  public:
    sx_io_signature(int min_streams, int max_streams, const std::vector<int>& sizeof_stream_items);
    ~sx_io_signature();

    int min_stream_count() const { return d_min_streams; }
    int max_stream_count() const { return d_max_streams; }
    // The item size of stream index; an index past the list yields the last size.
    int sizeof_stream_item(int index) const;
    std::vector<int> sizeof_stream_items() const { return d_sizeof_stream_item; }

  private:
    int d_min_streams;
    int d_max_streams;
    std::vector<int> d_sizeof_stream_item;
};

// A signature of at least `min_streams` and at most `max_streams` streams
// (SX_IO_UNBOUNDED for no limit) whose items are all `sizeof_stream_item`
// bytes.
sx_io_signature_sptr sx_make_io_signature(int min_streams, int max_streams, int sizeof_stream_item);
// A signature of `min_streams` to `max_streams` streams whose first stream
// has items of `sizeof_stream_item1` bytes and every later one of
// `sizeof_stream_item2` bytes.
sx_io_signature_sptr sx_make_io_signature2(int min_streams, int max_streams,
                                           int sizeof_stream_item1, int sizeof_stream_item2);
// A signature of `min_streams` to `max_streams` streams with items of
// `sizeof_stream_item1`, `sizeof_stream_item2` and (for the third and every
// later stream) `sizeof_stream_item3` bytes.
sx_io_signature_sptr sx_make_io_signature3(int min_streams, int max_streams,
                                           int sizeof_stream_item1, int sizeof_stream_item2,
                                           int sizeof_stream_item3);
// A signature of `min_streams` to `max_streams` streams whose item sizes in
// bytes are the list `sizeof_stream_items`, one per stream number, the last
// size repeating for every later stream.
sx_io_signature_sptr sx_make_io_signaturev(int min_streams, int max_streams,
                                           const std::vector<int>& sizeof_stream_items);
