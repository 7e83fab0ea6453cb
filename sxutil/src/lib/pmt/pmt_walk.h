#pragma once
// Bounds of the walks that the value core makes through a value's structure
// (writing, serialising, comparing). Internal to the core; not installed.

#include <pmt.h>

#include <cstddef>

namespace pmt {
namespace detail {

// The most containers a walk enters one inside another's elements. Each
// level is one recursion, so the bound keeps the stack small and ends a walk
// round a cycle through elements.
constexpr int max_nesting = 1000;

// Follows a chain of pairs step by step and tells when it comes back to a
// pair already passed (Brent's method: one comparison per step, no memory
// beyond one mark), so that a chain made cyclic with pmt_set_cdr is refused
// rather than walked for ever. An acyclic chain is never reported.
class chain_cycle_check {
  public:
    explicit chain_cycle_check(const pmt_handle& first) : d_mark(first.get()) {}

    // True when next, the pair after the one of the previous step, closes a
    // cycle; found within two turns of it.
    bool closes_cycle(const pmt_handle& next)
    {
        d_steps++;
        if (next.get() == d_mark)
            return true;
        if (d_steps == d_power) {
            d_mark = next.get();
            d_power *= 2;
            d_steps = 0;
        }
        return false;
    }

  private:
    const pmt_base* d_mark;
    size_t d_power = 1;
    size_t d_steps = 0;
};

} // namespace detail
} // namespace pmt
