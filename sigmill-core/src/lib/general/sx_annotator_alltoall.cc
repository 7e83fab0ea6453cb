/*
 * Adds all input streams item by item as floats and writes the same sum to every output, while a
 * tag helper records the input tags and adds its own to the outputs. Tag propagation is set to
 * match this mixing, with tags from any input going to all outputs.
 */
#include "sx_annotator_alltoall.h"

#include <sx_sptr_magic.h>

sx_annotator_alltoall_sptr sx_make_annotator_alltoall(int when, size_t sizeof_stream_item)
{
    return std::dynamic_pointer_cast<sx_annotator_alltoall>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_annotator_alltoall(when, sizeof_stream_item)));
}

sx_annotator_alltoall::sx_annotator_alltoall(int when, size_t sizeof_stream_item)
    : sx_sync_block("annotator_alltoall",
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item)),
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item))),
      d_tags(*this, when, sizeof_stream_item)
{
    set_tag_propagation_policy(TAG_PROPAGATE_ALL_TO_ALL);
}

int sx_annotator_alltoall::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    d_tags.record_inputs(*this, input_items.size(), noutput_items);
    d_tags.write_tags(*this, output_items.size(), nitems_written(0), noutput_items);

    // Each output item is 0.0 plus the items of every input, in input order.
    for (void* o : output_items) {
        float* out = static_cast<float*>(o);
        for (int k = 0; k < noutput_items; k++) {
            // Float addition is order-dependent, so a fixed order keeps all outputs identical.
            // Starting from 0.0 also turns a lone -0.0 into +0.0.
            float sum = 0.0f;
            for (const void* in : input_items)
                sum += static_cast<const float*>(in)[k];
            out[k] = sum;
        }
    }
    return noutput_items;
}
