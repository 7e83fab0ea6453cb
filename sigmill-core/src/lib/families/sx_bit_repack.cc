#include "sx_bit_repack.h"

#include <sx_packed_to_unpacked.h>
#include <sx_unpacked_to_packed.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

template <typename T> const char* type_suffix();
template <> const char* type_suffix<uint8_t>()
{
    return "_bb";
}
template <> const char* type_suffix<int16_t>()
{
    return "_ss";
}
template <> const char* type_suffix<int32_t>()
{
    return "_ii";
}

template <typename T, sx_bit_direction D> std::string block_name()
{
    return std::string(D == sx_bit_direction::unpack ? "packed_to_unpacked"
                                                     : "unpacked_to_packed") +
           type_suffix<T>();
}

// log2 of the item width: bit position p lies in item p >> LOG2_L_TYPE.
template <typename T> constexpr unsigned LOG2_L_TYPE = 0;
template <> constexpr unsigned LOG2_L_TYPE<uint8_t> = 3;
template <> constexpr unsigned LOG2_L_TYPE<int16_t> = 4;
template <> constexpr unsigned LOG2_L_TYPE<int32_t> = 5;

template <typename T> constexpr unsigned item_width = 8 * sizeof(T);

template <typename T> using unsigned_of = typename std::make_unsigned<T>::type;

// Bit p of the stream when each item's least significant bit comes first.
template <typename T> inline unsigned get_bit_le(const T* items, uint64_t p)
{
    const unsigned_of<T> item = static_cast<unsigned_of<T>>(items[p >> LOG2_L_TYPE<T>]);
    return (item >> (p & (item_width<T> - 1))) & 1u;
}

// Bit p of the stream when each item's most significant bit comes first.
template <typename T> inline unsigned get_bit_be(const T* items, uint64_t p)
{
    const unsigned_of<T> item = static_cast<unsigned_of<T>>(items[p >> LOG2_L_TYPE<T>]);
    return (item >> (item_width<T> - 1 - (p & (item_width<T> - 1)))) & 1u;
}

// Bit p of the chunk stream: bit k - 1 - (p mod k) of item p / k, so each
// item gives its low k bits, the highest of them first.
template <typename T> inline unsigned get_bit_be1(const T* items, uint64_t p, uint64_t k)
{
    const unsigned_of<T> item = static_cast<unsigned_of<T>>(items[p / k]);
    return (item >> (k - 1 - p % k)) & 1u;
}

// The chunk of k bits from position p on, the first bit taken as its most
// significant bit; a chunk wider than the item keeps its last W bits.
template <typename T>
inline unsigned_of<T> unpack_chunk(const T* in, uint64_t p, uint64_t k, sx_endianness_t order)
{
    unsigned_of<T> x = 0;
    for (uint64_t b = 0; b < k; b++, p++) {
        const unsigned bit = order == SX_HIGH_BIT_FIRST ? get_bit_be(in, p) : get_bit_le(in, p);
        x = static_cast<unsigned_of<T>>((x << 1) | bit);
    }
    return x;
}

// The item of W chunk bits from position p on, the first bit in its most
// significant bit (SX_HIGH_BIT_FIRST) or in bit 0 (SX_LOW_BIT_FIRST).
template <typename T>
inline unsigned_of<T> pack_item(const T* in, uint64_t p, uint64_t k, sx_endianness_t order)
{
    typedef unsigned_of<T> U;
    const unsigned W = item_width<T>;
    U x = 0;
    if (order == SX_HIGH_BIT_FIRST) {
        for (unsigned b = 0; b < W; b++, p++)
            x = static_cast<U>((x << 1) | get_bit_be1(in, p, k));
    } else {
        for (unsigned b = 0; b < W; b++, p++)
            x = static_cast<U>((x >> 1) | (static_cast<U>(get_bit_be1(in, p, k)) << (W - 1)));
    }
    return x;
}

} // namespace

template <typename T, sx_bit_direction D>
std::shared_ptr<sx_bit_repack<T, D>> sx_make_bit_repack(unsigned int k, sx_endianness_t endianness)
{
    return std::shared_ptr<sx_bit_repack<T, D>>(new sx_bit_repack<T, D>(k, endianness));
}

template <typename T, sx_bit_direction D>
sx_bit_repack<T, D>::sx_bit_repack(unsigned int k, sx_endianness_t endianness)
    : sx_block(block_name<T, D>(), sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(T)),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(T))),
      d_bits_per_chunk(k), d_endianness(endianness), d_index(0)
{
    if (k < 1)
        throw std::invalid_argument(block_name<T, D>() + ": bits per chunk must be at least 1");
    // A packing chunk wider than the item would read bits that the item does
    // not have; an unpacking chunk keeps its last W bits.
    if (D == sx_bit_direction::pack && k > item_width<T>)
        throw std::invalid_argument(block_name<T, D>() +
                                    ": bits per chunk must not exceed the item width");
    if (endianness != SX_HIGH_BIT_FIRST && endianness != SX_LOW_BIT_FIRST)
        throw std::invalid_argument(block_name<T, D>() + ": unknown bit order");
    // Output items per input item; exact, as W is a power of two.
    if (D == sx_bit_direction::unpack)
        set_relative_rate(static_cast<double>(item_width<T>) / static_cast<double>(k));
    else
        set_relative_rate(static_cast<double>(k) * (1.0 / item_width<T>));
}

template <typename T, sx_bit_direction D>
bool sx_bit_repack<T, D>::check_topology(int ninputs, int noutputs)
{
    return ninputs == noutputs;
}

template <typename T, sx_bit_direction D>
void sx_bit_repack<T, D>::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    const uint64_t in_bits = D == sx_bit_direction::unpack ? item_width<T> : d_bits_per_chunk;
    const uint64_t out_bits = D == sx_bit_direction::unpack ? d_bits_per_chunk : item_width<T>;
    // The input items that hold the bits of noutput_items output items, the
    // partly used first item included. Counted in 64 bits so that a wide
    // chunk cannot wrap the bit count.
    const uint64_t bits = d_index + static_cast<uint64_t>(std::max(noutput_items, 0)) * out_bits;
    const double items = std::ceil(static_cast<double>(bits) / static_cast<double>(in_bits));
    const int n = items > INT_MAX ? INT_MAX : static_cast<int>(items);
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), n);
}

template <typename T, sx_bit_direction D>
int sx_bit_repack<T, D>::general_work(int noutput_items, std::vector<int>& ninput_items,
                                      std::vector<const void*>& input_items,
                                      std::vector<void*>& output_items)
{
    const uint64_t k = d_bits_per_chunk;
    const uint64_t in_bits = D == sx_bit_direction::unpack ? item_width<T> : k;
    const uint64_t out_bits = D == sx_bit_direction::unpack ? k : item_width<T>;

    // Never read past what the inputs hold, whatever the caller asks for.
    int64_t n = std::max(noutput_items, 0);
    for (size_t s = 0; s < input_items.size() && s < ninput_items.size(); s++) {
        const uint64_t bits = static_cast<uint64_t>(std::max(ninput_items[s], 0)) * in_bits;
        const uint64_t fit = bits > d_index ? (bits - d_index) / out_bits : 0;
        n = std::min<int64_t>(n, static_cast<int64_t>(fit));
    }

    const size_t nstreams = std::min(input_items.size(), output_items.size());
    for (size_t s = 0; s < nstreams; s++) {
        const T* in = static_cast<const T*>(input_items[s]);
        T* out = static_cast<T*>(output_items[s]);
        uint64_t p = d_index;
        for (int64_t i = 0; i < n; i++, p += out_bits) {
            if (D == sx_bit_direction::unpack)
                out[i] = static_cast<T>(unpack_chunk(in, p, k, d_endianness));
            else
                out[i] = static_cast<T>(pack_item(in, p, k, d_endianness));
        }
    }

    // The input items whose bits are all used go; the index keeps the offset
    // into the first item that remains.
    const uint64_t index = d_index + static_cast<uint64_t>(n) * out_bits;
    consume_each(static_cast<int>(index / in_bits));
    d_index = static_cast<uint32_t>(index % in_bits);
    return static_cast<int>(n);
}

#define SX_BIT_REPACK_MEMBER(T, D, name)                                                           \
    template class sx_bit_repack<T, D>;                                                            \
    template std::shared_ptr<sx_bit_repack<T, D>> sx_make_bit_repack<T, D>(unsigned int,           \
                                                                           sx_endianness_t);       \
    sx_##name##_sptr sx_make_##name(unsigned int k, sx_endianness_t endianness)                    \
    {                                                                                              \
        return sx_make_bit_repack<T, D>(k, endianness);                                            \
    }

SX_BIT_REPACK_MEMBER(uint8_t, sx_bit_direction::unpack, packed_to_unpacked_bb)
SX_BIT_REPACK_MEMBER(int16_t, sx_bit_direction::unpack, packed_to_unpacked_ss)
SX_BIT_REPACK_MEMBER(int32_t, sx_bit_direction::unpack, packed_to_unpacked_ii)
SX_BIT_REPACK_MEMBER(uint8_t, sx_bit_direction::pack, unpacked_to_packed_bb)
SX_BIT_REPACK_MEMBER(int16_t, sx_bit_direction::pack, unpacked_to_packed_ss)
SX_BIT_REPACK_MEMBER(int32_t, sx_bit_direction::pack, unpacked_to_packed_ii)
