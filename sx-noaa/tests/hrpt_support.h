#pragma once
// Helpers of the HRPT tests: the transmitter script and the decoder's lines.

#include <gtest/gtest.h>
#include <oracle.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hrpttest {

// Runs hrpt_gen.py <data-dir> <name> <frames> <options>.
inline void generate(const std::string& name, int frames, const std::string& options = "")
{
    sxtest::run_oracle("hrpt_gen.py", name + " " + std::to_string(frames) + " " + options);
}

// The decoder's verbose line of a frame of the transmitter: frame k carries
// day 100 + k and 40000000 + 167 k milliseconds from NOAA19.
inline std::string line(int k, int mfnum, bool error, int previous_ms)
{
    int ms = 40000000 + 167 * k;
    char buf[160];
    snprintf(buf, sizeof buf, "MF:%c%i  SA: NOAA19  DOY: %3i  MS: %8i  DT: %8i\n",
             error ? '*' : ' ', mfnum, 100 + k, ms, ms - previous_ms);
    return buf;
}

// The lines of frames numbered 1, 2, 3, 1, ... in order.
inline std::string lines(int frames)
{
    std::string s;
    int previous = 0;
    for (int k = 0; k < frames; k++) {
        s += line(k, 1 + k % 3, false, previous);
        previous = 40000000 + 167 * k;
    }
    return s;
}

inline std::string totals(int frames, int errors)
{
    char buf[80];
    snprintf(buf, sizeof buf, "Frames seen:     %10i\nSequence errors: %10i\n", frames, errors);
    return buf;
}

} // namespace hrpttest
