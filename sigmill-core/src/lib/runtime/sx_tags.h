#pragma once
// Stream tag: a key, a value and a source bound to one item of a stream.

#include <pmt.h>

#include <cstdint>

// One stream tag. abs_offset is the absolute item number in the writer's
// count of the stream; key names the tag (a symbol when added through a
// block); value and source may be null. Tags are passed around by value.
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
