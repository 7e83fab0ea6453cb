#pragma once
// A single-pole averaging weight and its complement, shared between the
// application's threads (which set it) and a block's work (which reads it).

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <stdexcept>

namespace sigmill {
namespace detail {

// alpha and 1 - alpha, always written and read together under one small lock.
class alpha_pair {
  public:
    struct value {
        double alpha;
        double one_minus_alpha;
    };

    explicit alpha_pair(double alpha) : d_value{alpha, 1.0 - alpha} {}

    void set(double alpha)
    {
        boost::lock_guard<boost::mutex> guard(d_mutex);
        d_value.alpha = alpha;
        d_value.one_minus_alpha = 1.0 - alpha;
    }

    // Refuses an alpha outside [0, 1] (NaN included) and keeps the old pair.
    void set_checked(double alpha)
    {
        check(alpha);
        set(alpha);
    }

    value get() const
    {
        boost::lock_guard<boost::mutex> guard(d_mutex);
        return d_value;
    }

    static void check(double alpha)
    {
        if (!(alpha >= 0.0 && alpha <= 1.0))
            throw std::out_of_range("Alpha must be in [0, 1]\n");
    }

  private:
    mutable boost::mutex d_mutex;
    value d_value;
};

} // namespace detail
} // namespace sigmill
