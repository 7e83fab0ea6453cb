#include "io_test_support.h"

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sxtest {

std::vector<int> counting(int n, int from)
{
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[size_t(i)] = from + i;
    return v;
}

std::vector<char> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const void* data, size_t nbytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(nbytes));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

int line_count(const std::string& text, const std::string& line)
{
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start + 1, line) == 0 && end - start + 1 == line.size())
            n++;
        start = end + 1;
    }
    return n;
}

int open_fd_count()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    while (readdir(d))
        n++;
    closedir(d);
    return n;
}

std::string graph_param_name(const ::testing::TestParamInfo<graph_params>& info)
{
    return std::string(info.param.scheduler) + "_max" +
           std::to_string(info.param.max_noutput_items);
}

std::vector<graph_params> all_graph_params()
{
    std::vector<graph_params> v;
    for (const char* s : {"TPB", "STS"})
        for (int m : {1, 7, 100000})
            v.push_back({s, m});
    return v;
}

} // namespace sxtest
