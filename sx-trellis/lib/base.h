#pragma once
// Numbers as fixed-length digit vectors, most significant digit first, in
// one radix or in mixed radices.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <vector>

// Writes num as s.size() digits of base; prints "Number %d requires more
// than %d digits." and returns false when num does not fit (s then holds the
// low digits).
bool dec2base(unsigned int num, int base, std::vector<int>& s);

// The number whose base digits are s.
int base2dec(const std::vector<int>& s, int base);

// Writes num in the mixed radices bases (one per digit of s); reports and
// answers as dec2base.
bool dec2bases(unsigned int num, const std::vector<int>& bases, std::vector<int>& s);

// The number of the mixed-radix digits s; bases[0] takes no part.
int bases2dec(const std::vector<int>& s, const std::vector<int>& bases);
