#pragma once
// Runs a reference script of the test area's oracle folder and reads back
// the binary vectors it writes into the build tree.
//
// A script is called as: python3 <oracle-dir>/<script> <out-dir> <args...>
// and writes raw little-endian arrays into <out-dir>.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace sxtest {

inline std::string oracle_dir() { return SX_ORACLE_DIR; }
inline std::string data_dir() { return SX_TEST_DATA_DIR; }

// Runs the script; throws with the script's exit status if it fails.
inline void run_oracle(const std::string& script, const std::string& args = "")
{
    std::string cmd = std::string(SX_PYTHON) + " '" + oracle_dir() + "/" + script + "' '" +
                      data_dir() + "'";
    if (!args.empty())
        cmd += " " + args;
    int rc = std::system(cmd.c_str());
    if (rc != 0)
        throw std::runtime_error("oracle failed (" + std::to_string(rc) + "): " + cmd);
}

// Reads a whole file of T written by an oracle.
template <typename T>
std::vector<T> read_vector(const std::string& name)
{
    std::ifstream in(data_dir() + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing oracle output: " + name);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty())
        std::copy(bytes.data(), bytes.data() + out.size() * sizeof(T),
                  reinterpret_cast<char*>(out.data()));
    return out;
}

// Writes a vector for an oracle to read.
template <typename T>
void write_vector(const std::string& name, const std::vector<T>& v)
{
    std::ofstream out(data_dir() + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    if (!out)
        throw std::runtime_error("cannot write oracle input: " + name);
}

} // namespace sxtest
