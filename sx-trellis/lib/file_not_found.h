#pragma once
// The report of a text writer that cannot create its file.

#include <cstdio>
#include <stdexcept>

// Prints "file not found " and a newline on stdout and throws the same
// text: library code reports instead of ending the process.
[[noreturn]] inline void throw_file_not_found()
{
    std::printf("file not found \n");
    std::fflush(stdout);
    throw std::runtime_error("file not found ");
}
