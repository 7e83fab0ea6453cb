#pragma once
// Byte size of a stream item that holds vlen elements.

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace sigmill {
namespace detail {

// element_size * vlen as the int that io signatures take. A vlen below 1
// gives a size below 1, which the signature refuses; a product beyond the
// int range raises std::invalid_argument "<block>: vlen too large" instead
// of wrapping to a wrong size.
inline int vector_item_size(size_t element_size, int vlen, const std::string& block)
{
    if (vlen < 1)
        return vlen < 0 ? -1 : 0;
    if (static_cast<unsigned long long>(vlen) * element_size >
        static_cast<unsigned long long>(INT_MAX))
        throw std::invalid_argument(block + ": vlen too large");
    return static_cast<int>(static_cast<size_t>(vlen) * element_size);
}

} // namespace detail
} // namespace sigmill
