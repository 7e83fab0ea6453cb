#include "base.h"

#include <cstdio>

namespace {
// Digits from the least significant end; the radix of digit i is radix(i).
template <typename R> bool to_digits(unsigned int num, std::vector<int>& s, R radix)
{
    const unsigned int given = num;
    for (int i = static_cast<int>(s.size()) - 1; i >= 0; i--) {
        const unsigned int b = static_cast<unsigned int>(radix(i));
        s[i] = static_cast<int>(num % b);
        num /= b;
    }
    if (num == 0)
        return true;
    std::printf("Number %d requires more than %d digits.", static_cast<int>(given),
                static_cast<int>(s.size()));
    return false;
}
} // namespace

bool dec2base(unsigned int num, int base, std::vector<int>& s)
{
    return to_digits(num, s, [base](int) { return base; });
}

int base2dec(const std::vector<int>& s, int base)
{
    int result = 0;
    for (int d : s)
        result = result * base + d;
    return result;
}

bool dec2bases(unsigned int num, const std::vector<int>& bases, std::vector<int>& s)
{
    return to_digits(num, s, [&bases](int i) { return bases[i]; });
}

int bases2dec(const std::vector<int>& s, const std::vector<int>& bases)
{
    if (s.empty())
        return 0;
    int result = s[0];
    for (size_t i = 1; i < s.size(); i++)
        result = result * bases[i] + s[i];
    return result;
}
