#pragma once
// The call that every scheduler thread runs around its body.

#include <mask_signals.h>

#include <boost/thread/exceptions.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <utility>

namespace sxutil {

// Runs a function object as the body of a thread: blocks the signals that
// belong to the application's main thread, calls the function object, ends
// quietly when the thread is interrupted and reports any other exception on
// the standard error stream as "thread[NAME]: TEXT". No exception leaves it.
template <typename F> class thread_body_wrapper {
  public:
    explicit thread_body_wrapper(F f, const std::string& name = "")
        : d_f(std::move(f)), d_name(name)
    {
    }

    void operator()()
    {
        mask_signals();
        try {
            d_f();
        } catch (const boost::thread_interrupted&) {
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("caught unrecognized exception");
        }
    }

  private:
    // One write, so that reports of threads ending together do not interleave.
    void report(const char* text) const
    {
        std::string line = "thread[" + d_name + "]: " + text + "\n";
        std::cerr << line << std::flush;
    }

    F d_f;
    std::string d_name;
};

} // namespace sxutil
