/*
 * Copies each input stream to the output of the same index while a tag helper records the tags
 * seen on the inputs and adds its own to the outputs. All inputs are recorded, even those with no
 * matching output. Only the paired streams are then tagged and copied.
 */
#include "sx_annotator_1to1.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>

sx_annotator_1to1_sptr sx_make_annotator_1to1(int when, size_t sizeof_stream_item)
{
    return std::dynamic_pointer_cast<sx_annotator_1to1>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_annotator_1to1(when, sizeof_stream_item)));
}

sx_annotator_1to1::sx_annotator_1to1(int when, size_t sizeof_stream_item)
    : sx_sync_block("annotator_1to1",
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item)),
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(sizeof_stream_item))),
      d_tags(*this, when, sizeof_stream_item)
{
    set_tag_propagation_policy(TAG_PROPAGATE_ONE_TO_ONE);
    set_relative_rate(1.0);
}

int sx_annotator_1to1::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    // Outputs without an input of their index stay unwritten and untagged.
    const size_t nstreams = std::min(input_items.size(), output_items.size());

    d_tags.record_inputs(*this, input_items.size(), noutput_items);
    // Input and output advance together in a sync block, so the count read so far is also the
    // absolute offset of the first output item.
    d_tags.write_tags(*this, nstreams, nitems_read(0), noutput_items);

    for (size_t i = 0; i < nstreams; i++)
        std::memcpy(output_items[i], input_items[i], size_t(noutput_items) * 4);
    return noutput_items;
}
