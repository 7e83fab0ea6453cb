/*
 * Cuts the bits of the input items into chunks of k bits and writes one chunk per output item.
 * forecast turns a wanted number of chunks into the input items needed; general_work limits the
 * count to the bits at hand, gathers each chunk bit by bit through get_bit_be or get_bit_le, then
 * consumes the used-up items. The state between calls is d_index, the number of bits already taken
 * from the first unconsumed item. It stays between 0 and the item width minus 1, and one value
 * serves all streams, so they must advance in step.
 */
#include "sx_packed_to_unpacked.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

template <typename T> const char* block_name();
template <> const char* block_name<uint8_t>()
{
    return "packed_to_unpacked_bb";
}
template <> const char* block_name<int16_t>()
{
    return "packed_to_unpacked_ss";
}
template <> const char* block_name<int32_t>()
{
    return "packed_to_unpacked_ii";
}

// log2 of the item width: bit position p lies in item p >> LOG2_L_TYPE.
template <typename T> constexpr unsigned LOG2_L_TYPE = 0;
// Has to stay equal to log2 of item_width for the same type: the shift selects the item and the
// mask item_width - 1 selects the bit inside it, so a mismatch would pair the wrong item with the
// bit.
template <> constexpr unsigned LOG2_L_TYPE<uint8_t> = 3;
template <> constexpr unsigned LOG2_L_TYPE<int16_t> = 4;
template <> constexpr unsigned LOG2_L_TYPE<int32_t> = 5;

template <typename T> constexpr unsigned item_width = 8 * sizeof(T);

// Bit p of the stream when each item's least significant bit comes first.
template <typename T> inline unsigned get_bit_le(const T* items, uint64_t p)
{
    typedef typename std::make_unsigned<T>::type U;
    // Converted to unsigned because right-shifting a negative value is implementation-defined
    // before C++20. For bytes, p = 10 reads item 10 >> 3 = 1 and shifts it by 10 & 7 = 2.
    const U item = static_cast<U>(items[p >> LOG2_L_TYPE<T>]);
    return (item >> (p & (item_width<T> - 1))) & 1u;
}

// Bit p of the stream when each item's most significant bit comes first.
template <typename T> inline unsigned get_bit_be(const T* items, uint64_t p)
{
    typedef typename std::make_unsigned<T>::type U;
    const U item = static_cast<U>(items[p >> LOG2_L_TYPE<T>]);
    // Counts down from the top bit: for bytes, p = 10 has offset 2 in item 1, so the shift is 7 -
    // 2 = 5.
    return (item >> (item_width<T> - 1 - (p & (item_width<T> - 1)))) & 1u;
}

} // namespace

template <typename T>
std::shared_ptr<sx_packed_to_unpacked<T>> sx_make_packed_to_unpacked(unsigned int k,
                                                                     sx_endianness_t endianness)
{
    return std::shared_ptr<sx_packed_to_unpacked<T>>(new sx_packed_to_unpacked<T>(k, endianness));
}

template <typename T>
sx_packed_to_unpacked<T>::sx_packed_to_unpacked(unsigned int k, sx_endianness_t endianness)
    : sx_block(block_name<T>(), sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(T)),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(T))),
      d_bits_per_chunk(k), d_endianness(endianness), d_index(0)
{
    // Zero has to be rejected before k serves as a divisor, below and in general_work.
    if (k < 1)
        throw std::invalid_argument(std::string(block_name<T>()) +
                                    ": bits per chunk must be at least 1");
    if (endianness != SX_HIGH_BIT_FIRST && endianness != SX_LOW_BIT_FIRST)
        throw std::invalid_argument(std::string(block_name<T>()) + ": unknown bit order");
    // Output items per input item: bytes cut into 2-bit chunks give 8 / 2 = 4.
    set_relative_rate(static_cast<double>(item_width<T>) / static_cast<double>(k));
}

template <typename T> bool sx_packed_to_unpacked<T>::check_topology(int ninputs, int noutputs)
{
    // The signatures bound each side separately and cannot tie the two counts together;
    // general_work pairs input s with output s.
    return ninputs == noutputs;
}

template <typename T>
void sx_packed_to_unpacked<T>::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // The input items that hold the bits of noutput_items chunks, the partly
    // used first item included. Counted in 64 bits so that a wide chunk
    // cannot wrap the bit count.
    const uint64_t bits =
        d_index + static_cast<uint64_t>(std::max(noutput_items, 0)) * d_bits_per_chunk;
    // Scaling by a power of two adds no rounding before the ceil. For bytes with d_index = 3, 8
    // chunks of 3 bits need 3 + 24 = 27 bits, and 27 / 8 = 3.375 rounds up to 4 items.
    const double items = std::ceil(static_cast<double>(bits) * (1.0 / item_width<T>));
    // Clamped first, since converting a double beyond the int range is undefined.
    const int n = items > INT_MAX ? INT_MAX : static_cast<int>(items);
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), n);
}

template <typename T>
int sx_packed_to_unpacked<T>::general_work(int noutput_items, std::vector<int>& ninput_items,
                                           std::vector<const void*>& input_items,
                                           std::vector<void*>& output_items)
{
    typedef typename std::make_unsigned<T>::type U;
    const uint64_t k = d_bits_per_chunk;

    // Never read past what the inputs hold, whatever the caller asks for.
    int64_t n = std::max(noutput_items, 0);
    for (size_t s = 0; s < input_items.size() && s < ninput_items.size(); s++) {
        const uint64_t bits = static_cast<uint64_t>(std::max(ninput_items[s], 0)) * item_width<T>;
        // Whole chunks left behind the bits already used: 4 bytes with d_index = 3 and k = 3 give
        // (32 - 3) / 3 = 9. The comparison keeps the unsigned subtraction from wrapping when an
        // input is empty.
        const uint64_t fit = bits > d_index ? (bits - d_index) / k : 0;
        // The shortest input sets the count for all streams, because they share one d_index and
        // one consume count.
        n = std::min<int64_t>(n, static_cast<int64_t>(fit));
    }

    uint64_t index = d_index;
    const size_t nstreams = std::min(input_items.size(), output_items.size());
    for (size_t s = 0; s < nstreams; s++) {
        const T* in = static_cast<const T*>(input_items[s]);
        T* out = static_cast<T*>(output_items[s]);
        // Each stream starts from the same saved position, so d_index must not change until the
        // loop over the streams is done.
        uint64_t p = d_index;
        for (int64_t i = 0; i < n; i++) {
            U x = 0;
            for (uint64_t b = 0; b < k; b++, p++) {
                const unsigned bit =
                    d_endianness == SX_HIGH_BIT_FIRST ? get_bit_be(in, p) : get_bit_le(in, p);
                // Earlier bits move up as later ones arrive: 1, 0, 1 builds 1, 2, 5. The cast
                // drops whatever moves past the item width.
                x = static_cast<U>((x << 1) | bit);
            }
            out[i] = static_cast<T>(x);
        }
        index = p;
    }

    // Splits the end position into whole items to release and the offset kept for the next call.
    // For bytes, 8 chunks of 3 bits from d_index = 3 end at 27, so 27 >> 3 = 3 items are consumed
    // and d_index becomes 27 & 7 = 3. With n = 0 nothing is consumed and d_index keeps its value.
    consume_each(static_cast<int>(index >> LOG2_L_TYPE<T>));
    d_index = static_cast<uint32_t>(index & (item_width<T> - 1));
    return static_cast<int>(n);
}

#define SX_PACKED_TO_UNPACKED_MEMBER(T, name)                                                      \
    template class sx_packed_to_unpacked<T>;                                                       \
    template std::shared_ptr<sx_packed_to_unpacked<T>> sx_make_packed_to_unpacked<T>(              \
        unsigned int, sx_endianness_t);                                                            \
    sx_##name##_sptr sx_make_##name(unsigned int k, sx_endianness_t endianness)                    \
    {                                                                                              \
        return sx_make_packed_to_unpacked<T>(k, endianness);                                       \
    }

SX_PACKED_TO_UNPACKED_MEMBER(uint8_t, packed_to_unpacked_bb)
SX_PACKED_TO_UNPACKED_MEMBER(int16_t, packed_to_unpacked_ss)
SX_PACKED_TO_UNPACKED_MEMBER(int32_t, packed_to_unpacked_ii)
