/*
 * Joins the low k bits of successive input items into one bit stream and cuts it into full-width
 * output items. forecast says how many input items a request needs, and general_work packs as many
 * whole output items as the inputs allow. The calls are linked by d_index, the count of bits
 * already used in the first unconsumed input item, which is shared by all streams. The
 * constructor's limits on k keep the divisions and shifts in the other methods valid.
 */
#include "sx_unpacked_to_packed.h"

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
    return "unpacked_to_packed_bb";
}
template <> const char* block_name<int16_t>()
{
    return "unpacked_to_packed_ss";
}
template <> const char* block_name<int32_t>()
{
    return "unpacked_to_packed_ii";
}

template <typename T> constexpr unsigned item_width = 8 * sizeof(T);

// Bit p of the chunk stream: bit k - 1 - (p mod k) of item p / k, so each
// item gives its low k bits, the highest of them first.
template <typename T> inline unsigned get_bit_be1(const T* items, uint64_t p, uint64_t k)
{
    typedef typename std::make_unsigned<T>::type U;
    const U item = static_cast<U>(items[p / k]);
    // With k = 3, bit p = 4 lies in item 1 and is reached by a shift of 3 - 1 - 1 = 1, the middle
    // bit of that chunk.
    return (item >> (k - 1 - p % k)) & 1u;
}

} // namespace

template <typename T>
std::shared_ptr<sx_unpacked_to_packed<T>> sx_make_unpacked_to_packed(unsigned int k,
                                                                     sx_endianness_t endianness)
{
    return std::shared_ptr<sx_unpacked_to_packed<T>>(new sx_unpacked_to_packed<T>(k, endianness));
}

template <typename T>
sx_unpacked_to_packed<T>::sx_unpacked_to_packed(unsigned int k, sx_endianness_t endianness)
    : sx_block(block_name<T>(), sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(T)),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(T))),
      d_bits_per_chunk(k), d_endianness(endianness), d_index(0)
{
    // k is a divisor in get_bit_be1, forecast and general_work, so zero must be stopped here.
    if (k < 1)
        throw std::invalid_argument(std::string(block_name<T>()) +
                                    ": bits per chunk must be at least 1");
    // A chunk wider than the item would read bits that the item does not have.
    if (k > item_width<T>)
        throw std::invalid_argument(std::string(block_name<T>()) +
                                    ": bits per chunk must not exceed the item width");
    // general_work treats whatever is not SX_HIGH_BIT_FIRST as low bit first, so an unknown code
    // would otherwise be packed without notice.
    if (endianness != SX_HIGH_BIT_FIRST && endianness != SX_LOW_BIT_FIRST)
        throw std::invalid_argument(std::string(block_name<T>()) + ": unknown bit order");
    // Output items per input item: k = 2 with byte items gives 0.25, four inputs for one output.
    set_relative_rate(static_cast<double>(k) * (1.0 / item_width<T>));
}

template <typename T> bool sx_unpacked_to_packed<T>::check_topology(int ninputs, int noutputs)
{
    // Input s is packed into output s, so the counts must match; the signatures alone leave both
    // open.
    return ninputs == noutputs;
}

template <typename T>
void sx_unpacked_to_packed<T>::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // The input items whose chunks fill noutput_items items, the partly used
    // first item included.
    const double items = std::ceil(
        (static_cast<double>(d_index) + static_cast<double>(noutput_items) * item_width<T>) /
        static_cast<double>(d_bits_per_chunk));
    // The limits are applied while the value is still a double, since converting one outside the
    // int range is undefined. Example for bytes with k = 3, d_index = 1 and two outputs: (1 + 16)
    // / 3 = 5.67, so 6 items.
    const int n = items > INT_MAX ? INT_MAX : items < 0 ? 0 : static_cast<int>(items);
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), n);
}

template <typename T>
int sx_unpacked_to_packed<T>::general_work(int noutput_items, std::vector<int>& ninput_items,
                                           std::vector<const void*>& input_items,
                                           std::vector<void*>& output_items)
{
    typedef typename std::make_unsigned<T>::type U;
    const uint64_t k = d_bits_per_chunk;
    const unsigned W = item_width<T>;

    // Never read past what the inputs hold, whatever the caller asks for.
    int64_t n = std::max(noutput_items, 0);
    // The stream with the least input sets n for all, because they are consumed by one common
    // count. Six items with k = 3 hold 18 bits; with d_index = 1, 17 remain, enough for two bytes.
    // The bits > d_index test keeps the unsigned subtraction from wrapping on an empty input.
    for (size_t s = 0; s < input_items.size() && s < ninput_items.size(); s++) {
        const uint64_t bits = static_cast<uint64_t>(std::max(ninput_items[s], 0)) * k;
        const uint64_t fit = bits > d_index ? (bits - d_index) / W : 0;
        n = std::min<int64_t>(n, static_cast<int64_t>(fit));
    }

    const size_t nstreams = std::min(input_items.size(), output_items.size());
    for (size_t s = 0; s < nstreams; s++) {
        const T* in = static_cast<const T*>(input_items[s]);
        T* out = static_cast<T*>(output_items[s]);
        // Every stream starts at the same bit, so d_index must stay unchanged until the last one
        // is done.
        uint64_t p = d_index;
        for (int64_t i = 0; i < n; i++) {
            U x = 0;
            // The first bit read ends up highest here and lowest in the other branch. Byte items
            // 0xA and 0x3 with k = 4 form the bits 1010 0011, which give 0xA3 here and 0xC5 there.
            if (d_endianness == SX_HIGH_BIT_FIRST) {
                for (unsigned b = 0; b < W; b++, p++)
                    x = static_cast<U>((x << 1) | get_bit_be1(in, p, k));
            } else {
                for (unsigned b = 0; b < W; b++, p++)
                    x = static_cast<U>((x >> 1) |
                                       (static_cast<U>(get_bit_be1(in, p, k)) << (W - 1)));
            }
            out[i] = static_cast<T>(x);
        }
    }

    // Only fully used items are consumed; a partly used one stays in the input for the next call.
    // From d_index = 1, two bytes with k = 3 end at bit 17: five items are consumed and d_index
    // becomes 2. With n = 0 nothing is consumed and d_index keeps its value, as it is below k.
    const uint64_t index = d_index + static_cast<uint64_t>(n) * W;
    consume_each(static_cast<int>(index / k));
    d_index = static_cast<uint32_t>(index % k);
    return static_cast<int>(n);
}

// Instantiates the class and its factory template, then defines the named factory. A new item type
// also needs a block_name specialisation.
#define SX_UNPACKED_TO_PACKED_MEMBER(T, name)                                                      \
    template class sx_unpacked_to_packed<T>;                                                       \
    template std::shared_ptr<sx_unpacked_to_packed<T>> sx_make_unpacked_to_packed<T>(              \
        unsigned int, sx_endianness_t);                                                            \
    sx_##name##_sptr sx_make_##name(unsigned int k, sx_endianness_t endianness)                    \
    {                                                                                              \
        return sx_make_unpacked_to_packed<T>(k, endianness);                                       \
    }

SX_UNPACKED_TO_PACKED_MEMBER(uint8_t, unpacked_to_packed_bb)
SX_UNPACKED_TO_PACKED_MEMBER(int16_t, unpacked_to_packed_ss)
SX_UNPACKED_TO_PACKED_MEMBER(int32_t, unpacked_to_packed_ii)
