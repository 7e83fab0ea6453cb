#pragma once
// Helpers of the FLEX tests: the transmitter script, its files, the oracle
// programs and small graphs.

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>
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

inline std::string data_file(const std::string& file) { return sxtest::data_dir() + "/" + file; }

// True when `program` is an executable on the PATH.
inline bool have_program(const std::string& program)
{
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Levels -3, -1, 1, 3 to the slicer's symbols 0 ... 3.
inline std::vector<unsigned char> symbols_of(const std::vector<float>& levels)
{
    std::vector<unsigned char> s(levels.size());
    for (size_t i = 0; i < levels.size(); i++)
        s[i] = levels[i] > 2 ? 3 : levels[i] > 0 ? 2 : levels[i] < -2 ? 0 : 1;
    return s;
}

// A stand-in writer of a hand-wired input buffer.
class hand_block : public sx_block {
  public:
    explicit hand_block(int item_size)
        : sx_block("hand", sx_make_io_signature(0, 0, 0),
                   sx_make_io_signature(1, 1, item_size))
    {
    }
    int general_work(int, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return 0;
    }
};

// Gives `block` a detail whose one input reads a buffer that already holds
// `items`, so that its general_work can be called by hand and what it
// consumes read back from the reader.
template <typename T> struct wired_input {
    wired_input(const sx_block_sptr& block, int noutputs, const std::vector<T>& items)
    {
        writer = std::make_shared<hand_block>(sizeof(T));
        writer->set_detail(sx_make_block_detail(0, 1));
        buffer = sx_make_buffer(static_cast<int>(items.size()) + 1, sizeof(T), writer);
        writer->detail()->set_output(0, buffer);
        block->set_detail(sx_make_block_detail(1, noutputs));
        reader = sx_buffer_add_reader(buffer, 0, block);
        block->detail()->set_input(0, reader);
        std::memcpy(buffer->write_pointer(), items.data(), items.size() * sizeof(T));
        buffer->update_write_pointer(static_cast<int>(items.size()));
    }
    std::shared_ptr<hand_block> writer;
    sx_buffer_sptr buffer;
    sx_buffer_reader_sptr reader;
};

} // namespace flextest
