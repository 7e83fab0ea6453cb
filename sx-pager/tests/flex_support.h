#pragma once
// Helpers of the FLEX tests: the transmitter script, its files, the oracle
// programs and small graphs.

#include <gtest/gtest.h>
#include <oracle.h>
#include <programs.h>
#include <wired_input.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace flextest {

// One page as the transmitter made it or a decoder reported it.
struct page {
    int mode;
    char phase;
    long long capcode;
    std::string type;
    std::string body;
    bool operator==(const page& o) const
    {
        return mode == o.mode && phase == o.phase && capcode == o.capcode && type == o.type &&
               body == o.body;
    }
    bool operator<(const page& o) const
    {
        return std::tie(mode, phase, capcode, type, body) <
               std::tie(o.mode, o.phase, o.capcode, o.type, o.body);
    }
};

inline std::ostream& operator<<(std::ostream& os, const page& p)
{
    return os << p.mode << " " << p.phase << " " << p.capcode << " " << p.type << " '" << p.body
              << "'";
}

inline std::string unhex(const std::string& hex)
{
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

// Runs the transmitter: flex_gen.py <data-dir> <name> <options>.
inline void generate(const std::string& name, const std::string& options = "")
{
    sxtest::run_oracle("flex_gen.py", name + " " + options);
}

inline std::vector<page> read_pages(const std::string& name)
{
    std::ifstream in(sxtest::data_dir() + "/" + name + ".pages");
    std::vector<page> pages;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        page p;
        std::string hex;
        ls >> p.mode >> p.phase >> p.capcode >> p.type >> hex;
        p.body = unhex(hex);
        pages.push_back(p);
    }
    return pages;
}

inline std::string data_file(const std::string& file)
{
    return sxtest::data_dir() + "/" + file;
}

using sxtest::have_program;

// Levels -3, -1, 1, 3 to the slicer's symbols 0 ... 3.
inline std::vector<unsigned char> symbols_of(const std::vector<float>& levels)
{
    std::vector<unsigned char> s(levels.size());
    for (size_t i = 0; i < levels.size(); i++)
        s[i] = levels[i] > 2 ? 3 : levels[i] > 0 ? 2 : levels[i] < -2 ? 0 : 1;
    return s;
}

using sxtest::wired_input;

} // namespace flextest
