#pragma once
// Tag writing and recording shared by the stream annotators.

#include <sx_block.h>

#include <pmt.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sigmill {
namespace detail {

// The tagging state of one annotator: "seq" tags every `spacing` items with
// a counter shared by all outputs, the source being the symbol of the
// block's name followed by its unique id, and the list of every tag seen on
// the inputs. Built in the annotator's constructor once the block base
// exists; refuses a spacing of 0 and item sizes other than the 4 bytes the
// annotators' data paths read and write.
class annotator_tags {
  public:
    annotator_tags(const sx_block& block, int spacing, size_t sizeof_stream_item)
        // A negative spacing wraps: -1 becomes 2^64 - 1.
        : d_spacing(static_cast<uint64_t>(static_cast<int64_t>(spacing))), d_counter(0),
          d_key(pmt::pmt_string_to_symbol("seq")),
          d_source(pmt::pmt_string_to_symbol(block.name() + std::to_string(block.unique_id())))
    {
        if (spacing == 0)
            throw std::invalid_argument(block.name() + ": tag spacing must not be 0");
        if (sizeof_stream_item != 4)
            throw std::invalid_argument(block.name() + ": item size must be 4 bytes");
    }

    // Appends the tags on the next `nitems` items of every input, input 0's first.
    void record_inputs(sx_block& block, size_t ninputs, int nitems)
    {
        for (size_t i = 0; i < ninputs; i++) {
            const uint64_t start = block.nitems_read(static_cast<unsigned>(i));
            block.get_tags_in_range(d_found, static_cast<unsigned>(i), start,
                                    start + static_cast<uint64_t>(nitems));
            d_scratch.insert(d_scratch.end(), d_found.begin(), d_found.end());
        }
        // One lock per call: a copy sees every tag of a call or none.
        std::lock_guard<std::mutex> lock(d_mutex);
        d_recorded.insert(d_recorded.end(), d_scratch.begin(), d_scratch.end());
        d_scratch.clear();
    }

    // Tags outputs 0 .. noutputs - 1 at every multiple of the spacing among
    // the items first, first + 1, ..., first + nitems - 1: item by item, and
    // within an item in output order, one counter value per tag.
    void write_tags(sx_block& block, size_t noutputs, uint64_t first, int nitems)
    {
        if (noutputs == 0)
            return;
        const uint64_t n = static_cast<uint64_t>(nitems);
        uint64_t k = (d_spacing - first % d_spacing) % d_spacing;
        while (k < n) {
            for (size_t j = 0; j < noutputs; j++) {
                sx_tag_t tag;
                tag.abs_offset = first + k;
                tag.key = d_key;
                tag.value = pmt::pmt_from_uint64(d_counter++);
                tag.source = d_source;
                block.add_item_tag(static_cast<unsigned>(j), tag);
            }
            if (d_spacing >= n - k)
                break;
            k += d_spacing;
        }
    }

    // A copy of the tags recorded so far; may be taken from any thread
    // while work runs.
    std::vector<sx_tag_t> recorded() const
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        return d_recorded;
    }

  private:
    uint64_t d_spacing;
    uint64_t d_counter; // value of the next tag written
    pmt::pmt_handle d_key;
    pmt::pmt_handle d_source;
    mutable std::mutex d_mutex; // guards d_recorded
    std::vector<sx_tag_t> d_recorded;
    std::vector<sx_tag_t> d_found;   // one input's tags of a call
    std::vector<sx_tag_t> d_scratch; // all inputs' tags of a call
};

} // namespace detail
} // namespace sigmill
