#pragma once
// Argument checks shared by the trellis blocks: a value that would index a
// machine's or an interleaver's table is refused before it is used.

#include <fsm.h>

#include <stdexcept>
#include <string>

namespace trellis_detail {

inline void check_state(const fsm& m, int st, const char* what)
{
    if (st < 0 || st >= m.S())
        throw std::invalid_argument(std::string(what) + ": initial state " + std::to_string(st) +
                                    " out of range");
}

// x as an input symbol of a machine with I inputs.
template <typename T> int input_symbol(T x, int I)
{
    const long long v = x;
    if (v < 0 || v >= I)
        throw std::out_of_range("trellis: input symbol " + std::to_string(v) + " out of range");
    return static_cast<int>(v);
}

} // namespace trellis_detail
