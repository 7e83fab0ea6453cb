#pragma once
// Helpers of the vocoder tests: test speech, oracle programs and raw files.

#include <gtest/gtest.h>
#include <oracle.h>
#include <programs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace voctest {

inline std::string data_file(const std::string& name)
{
    return sxtest::data_dir() + "/" + name;
}

using sxtest::have_program;

// Fails the test naming the Debian package when a program is missing.
#define VOC_REQUIRE_PROGRAM(program, package)                                                      \
    do {                                                                                           \
        if (!voctest::have_program(program))                                                       \
            FAIL() << program << " not found: install the Debian package " << package;             \
    } while (0)

inline int run(const std::string& cmd)
{
    return std::system(cmd.c_str());
}

template <typename T> std::vector<T> read_raw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> v(bytes.size() / sizeof(T));
    if (!v.empty())
        std::copy(bytes.data(), bytes.data() + v.size() * sizeof(T),
                  reinterpret_cast<char*>(v.data()));
    return v;
}

template <typename T> void write_raw(const std::string& path, const std::vector<T>& v)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// Spoken test speech, 8000 samples per second, 16-bit: espeak-ng speaks it,
// sox brings it to 8 kHz (without dither, so that it is the same every time). `tag` names the
// files, so that tests running at once do not share them.
inline std::vector<short> speech(const std::string& tag)
{
    std::string wav = data_file(tag + ".speech.wav");
    std::string raw = data_file(tag + ".speech.raw");
    EXPECT_EQ(0, run("espeak-ng -w '" + wav +
                     "' 'The quick brown fox jumps over the lazy dog. Sigmill speech test, one "
                     "two three four five.' 2>/dev/null"));
    EXPECT_EQ(0, run("sox '" + wav + "' -D -r 8000 -c 1 -b 16 -e signed -t raw '" + raw + "'"));
    std::vector<short> s = read_raw<short>(raw);
    std::remove(wav.c_str());
    std::remove(raw.c_str());
    return s;
}

} // namespace voctest
