#pragma once
// The codec2 mode of the vocoder blocks and the handle they share.

#include <codec2/codec2.h>

#include <string>

// 2400 bit/s: 160 samples and 6 packed bytes a frame, carried in an item of
// codec2_item_size bytes with zeros after the frame.
const int codec2_block_mode = CODEC2_MODE_2400;
const int codec2_item_size = 50;

// A new handle in codec2_block_mode. A null handle raises std::runtime_error
// "<block>: codec2_create failed"; a mode of other than 160 samples or more
// than codec2_item_size bytes a frame is refused likewise, the handle freed.
CODEC2* codec2_frame_create(const std::string& block);
