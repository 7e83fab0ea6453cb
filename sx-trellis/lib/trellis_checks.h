#pragma once
// Argument checks shared by the trellis blocks: a value that would index a
// machine's or an interleaver's table is refused before it is used.

#include <fsm.h>
#include <sx_sptr_magic.h>

#include <memory>

#include <stdexcept>
#include <string>
#include <vector>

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

namespace trellis_detail {

// A decoder's initial or final state: negative means "any".
inline void check_decoder_state(const fsm& m, int st, const char* what)
{
    if (st >= m.S())
        throw std::invalid_argument(std::string(what) + ": state " + std::to_string(st) +
                                    " out of range");
}

inline void check_machine(const fsm& m, const char* what)
{
    if (m.I() < 1 || m.S() < 1 || m.O() < 1)
        throw std::invalid_argument(std::string(what) + ": empty state machine");
}

template <typename T> void check_table(const std::vector<T>& t, int O, int D, const char* what)
{
    if (D < 1)
        throw std::invalid_argument(std::string(what) + ": D must be at least 1");
    if (t.size() != static_cast<size_t>(O) * static_cast<size_t>(D))
        throw std::invalid_argument(std::string(what) + ": TABLE must hold O*D elements");
}

} // namespace trellis_detail

namespace trellis_detail {

// A factory's result: the block's first shared pointer, as its own class.
template <typename B> std::shared_ptr<B> made(B* block)
{
    return std::dynamic_pointer_cast<B>(sigmill::detail::sptr_magic::fetch_initial_sptr(block));
}

} // namespace trellis_detail
