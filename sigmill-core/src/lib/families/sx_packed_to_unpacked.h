#pragma once
// Blocks that unpack items into chunks of k bits; one class per item type.

#include <sx_bit_repack.h>

// Reads the items of each input as one continuous bit stream, taking the bits
// of each item in the order `endianness` gives (SX_HIGH_BIT_FIRST or
// SX_LOW_BIT_FIRST), and writes every run of `k` bits as one output item,
// the first bit taken as the chunk's most significant bit (bit k - 1). A
// chunk wider than the item keeps its last W bits. A partly used
// input item carries over to the next call. Input s feeds output s; the graph
// must connect as many outputs as inputs. k below 1 or an unknown bit order
// raises std::invalid_argument.
template <typename T> using sx_packed_to_unpacked = sx_bit_repack<T, sx_bit_direction::unpack>;

template <typename T>
std::shared_ptr<sx_packed_to_unpacked<T>> sx_make_packed_to_unpacked(unsigned int k,
                                                                     sx_endianness_t endianness)
{
    return sx_make_bit_repack<T, sx_bit_direction::unpack>(k, endianness);
}

typedef sx_packed_to_unpacked<uint8_t> sx_packed_to_unpacked_bb;
typedef sx_packed_to_unpacked<int16_t> sx_packed_to_unpacked_ss;
typedef sx_packed_to_unpacked<int32_t> sx_packed_to_unpacked_ii;

typedef std::shared_ptr<sx_packed_to_unpacked_bb> sx_packed_to_unpacked_bb_sptr;
typedef std::shared_ptr<sx_packed_to_unpacked_ss> sx_packed_to_unpacked_ss_sptr;
typedef std::shared_ptr<sx_packed_to_unpacked_ii> sx_packed_to_unpacked_ii_sptr;

sx_packed_to_unpacked_bb_sptr sx_make_packed_to_unpacked_bb(unsigned int k,
                                                            sx_endianness_t endianness);
sx_packed_to_unpacked_ss_sptr sx_make_packed_to_unpacked_ss(unsigned int k,
                                                            sx_endianness_t endianness);
sx_packed_to_unpacked_ii_sptr sx_make_packed_to_unpacked_ii(unsigned int k,
                                                            sx_endianness_t endianness);
