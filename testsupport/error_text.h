#pragma once
// The text of the exception of type E that a call raises, for tests that
// compare exact error texts; "<no exception>" when it raises none.

#include <sstream>
#include <string>

namespace sxtest {

template <typename E, typename F>
std::string error_text(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no exception>";
}

// A value in the form its stream insertion operator prints.
template <typename T>
std::string printed(const T& v)
{
    std::stringstream s;
    s << v;
    return s.str();
}

} // namespace sxtest
