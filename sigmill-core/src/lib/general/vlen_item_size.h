#pragma once
// Byte size of a stream item of vlen scalars.

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace sigmill {
namespace detail {

// element_size * vlen as the int that io signatures take. A vlen of 0 gives
// 0, which the signature refuses; a product beyond the int range raises
// std::invalid_argument "<block>: vlen too large" rather than wrapping to a
// wrong size.
inline int vlen_item_size(size_t element_size, unsigned vlen, const char* block)
{
    if (vlen > static_cast<size_t>(INT_MAX) / element_size)
        throw std::invalid_argument(std::string(block) + ": vlen too large");
    return static_cast<int>(vlen * element_size);
}

} // namespace detail
} // namespace sigmill
