#pragma once
// Stream tag: a key, a value and a source bound to one item of a stream.

#include <pmt.h>

#include <cstdint>

// One stream tag. abs_offset is the absolute item number in the writer's
// count of the stream; key names the tag (a symbol when added through a
// block); value and source may be null. Tags are passed around by value.
//
// Through a block, the tags of the items a call consumed move to its outputs
// by the block's policy: all-to-all (the default) gives every output the tag
// unchanged at a relative rate of exactly 1, else at
// floor(abs_offset * relative rate) (1001 through a decimation by 2 lands at
// 500); one-to-one moves input i to output i, always scaled so; none drops
// them. The offset is not corrected for the block's delay: through a FIR
// filter a tag stays on the item of the same (scaled) number, not where the
// tagged item's response peaks. The single-threaded scheduler moves no tags
// at all.
struct sx_tag_t {
    uint64_t abs_offset = 0;
    pmt::pmt_handle key;
    pmt::pmt_handle value;
    pmt::pmt_handle source;

    // Orders tags by offset; equal offsets compare false both ways.
    static bool offset_compare(const sx_tag_t& x, const sx_tag_t& y)
    {
        return x.abs_offset < y.abs_offset;
    }
};
