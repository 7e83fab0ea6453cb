#pragma once
// Formats numbers with Python's % operator, an oracle for tracker texts.

#include <cstdio>
#include <string>

namespace sxtest {

// Output of `print(<expr>, end='')` run by the test Python.
inline std::string python_print(const std::string& expr)
{
    const std::string cmd = std::string(SX_PYTHON) + " -c \"print(" + expr + ", end='')\"";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace sxtest
