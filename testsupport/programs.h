#pragma once
// Looks up the oracle programs that tests run (sox, multimon-ng, ffmpeg ...).

#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace sxtest {

// True when `program` is an executable file in a folder of the PATH.
inline bool have_program(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace sxtest
