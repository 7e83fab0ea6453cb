#pragma once
// Reads files, and the tables back from the text that muxgen writes.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace atsctest {

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The numbers of one table of the generated text, in order.
inline std::vector<unsigned> numbers_of(const std::string& text, const std::string& name)
{
    size_t at = text.find(name + "[");
    at = text.find('{', at) + 1;
    const size_t end = text.find("};", at);
    std::vector<unsigned> v;
    std::string cleaned;
    bool in_comment = false;
    for (size_t i = at; i < end; i++) {
        if (!in_comment && text.compare(i, 2, "/*") == 0)
            in_comment = true;
        if (!in_comment)
            cleaned += text[i];
        if (in_comment && text.compare(i, 2, "*/") == 0) {
            in_comment = false;
            i++;
        }
    }
    for (char& c : cleaned)
        if (c == ',' || c == '{' || c == '}')
            c = ' ';
    std::istringstream in(cleaned);
    for (unsigned x; in >> x;)
        v.push_back(x);
    return v;
}

} // namespace atsctest
