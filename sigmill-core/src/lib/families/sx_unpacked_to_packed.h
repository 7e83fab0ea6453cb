#pragma once
// Blocks that pack chunks of k bits into whole items; one class per item type.

#include <sx_bit_repack.h>

// Takes the low `k` bits of each input item, bit k - 1 first, as one
// continuous bit stream and fills whole output items with it: the first bit
// of each output item goes, as `endianness` says, to its most significant
// bit (SX_HIGH_BIT_FIRST) or to bit 0 (SX_LOW_BIT_FIRST). A partly used
// input item carries over to the next call. Undoes sx_packed_to_unpacked with
// the same k and bit order. Input s feeds output s; the graph must connect as
// many outputs as inputs. k below 1 or above the item width, or an unknown bit
// order, raises std::invalid_argument.
template <typename T> using sx_unpacked_to_packed = sx_bit_repack<T, sx_bit_direction::pack>;

template <typename T>
std::shared_ptr<sx_unpacked_to_packed<T>> sx_make_unpacked_to_packed(unsigned int k,
                                                                     sx_endianness_t endianness)
{
    return sx_make_bit_repack<T, sx_bit_direction::pack>(k, endianness);
}

typedef sx_unpacked_to_packed<uint8_t> sx_unpacked_to_packed_bb;
typedef sx_unpacked_to_packed<int16_t> sx_unpacked_to_packed_ss;
typedef sx_unpacked_to_packed<int32_t> sx_unpacked_to_packed_ii;

typedef std::shared_ptr<sx_unpacked_to_packed_bb> sx_unpacked_to_packed_bb_sptr;
typedef std::shared_ptr<sx_unpacked_to_packed_ss> sx_unpacked_to_packed_ss_sptr;
typedef std::shared_ptr<sx_unpacked_to_packed_ii> sx_unpacked_to_packed_ii_sptr;

sx_unpacked_to_packed_bb_sptr sx_make_unpacked_to_packed_bb(unsigned int k,
                                                            sx_endianness_t endianness);
sx_unpacked_to_packed_ss_sptr sx_make_unpacked_to_packed_ss(unsigned int k,
                                                            sx_endianness_t endianness);
sx_unpacked_to_packed_ii_sptr sx_make_unpacked_to_packed_ii(unsigned int k,
                                                            sx_endianness_t endianness);
