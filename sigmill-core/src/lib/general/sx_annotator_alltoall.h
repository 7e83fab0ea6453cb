#pragma once
// Annotator that tags every output and mixes all inputs into each.

#include <annotator_tags.h>
#include <sx_sync_block.h>

#include <cstddef>
#include <vector>

class sx_annotator_alltoall;
typedef std::shared_ptr<sx_annotator_alltoall> sx_annotator_alltoall_sptr;

// `when` is the tag spacing in items (a negative value wraps to 2^64 plus
// it; 0 raises std::invalid_argument); `sizeof_stream_item` is the item size
// in bytes, which must be 4, the size of a float (std::invalid_argument
// otherwise).
sx_annotator_alltoall_sptr sx_make_annotator_alltoall(int when, size_t sizeof_stream_item);

// A test block for tag propagation with all-to-all policy: writes a "seq"
// tag on every output at each absolute output item that is a multiple of
// the spacing, records every tag that reaches any input, and writes the
// float sum of all inputs to each output.
class sx_annotator_alltoall : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // A copy of the tags seen on the inputs so far, in the order seen; may
    // be taken at any time from any thread, also while the graph runs.
    std::vector<sx_tag_t> recorded_tags() const { return d_tags.recorded(); }

  private:
    friend sx_annotator_alltoall_sptr sx_make_annotator_alltoall(int when,
                                                                 size_t sizeof_stream_item);
    sx_annotator_alltoall(int when, size_t sizeof_stream_item);

    sigmill::detail::annotator_tags d_tags;
};
