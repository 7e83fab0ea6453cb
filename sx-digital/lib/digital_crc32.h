#pragma once
// CRC-32 of byte buffers: polynomial 0x04C11DB7, most significant bit first
// (the catalogued CRC-32/BZIP2; not the bit-reflected CRC of IEEE 802.3).

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <string>

// The register crc advanced over len bytes, with no inversion at either end;
// pieces of a message chained through this give the same register as one
// call over the whole.
unsigned int digital_update_crc32(unsigned int crc, const unsigned char* data, unsigned int len);
unsigned int digital_update_crc32(unsigned int crc, std::string s);

// The complete check: register 0xFFFFFFFF, advanced, then inverted.
unsigned int digital_crc32(const unsigned char* data, unsigned int len);
unsigned int digital_crc32(std::string s);
