#pragma once
// The FunCube Dongle's command layer: each function finds the dongle by its
// USB identity, opens it through hidapi, exchanges one or a few 65-byte
// reports and closes it again. Nothing stays open between calls. The result
// is the mode code: which firmware answered, or fcdModeNone when no dongle
// was opened.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>

typedef int fcdMode;
constexpr fcdMode fcdModeNone = 0;
constexpr fcdMode fcdModeBootloader = 1;
constexpr fcdMode fcdModeApplication = 2;

fcdMode fcdGetMode();
// text must hold 6 bytes.
fcdMode fcdGetFwVerStr(char* text);
// caps points to two flags: bias tee and "has cell block".
fcdMode fcdGetCaps(unsigned char* caps);
// text must hold 28 bytes.
fcdMode fcdGetCapsStr(char* text);

fcdMode fcdAppReset();
fcdMode fcdAppSetFreqkHz(int freq_khz);
fcdMode fcdAppSetFreq(int freq_hz);
// At most 63 bytes travel; a longer length is cut to that.
fcdMode fcdAppSetParam(uint8_t command, const uint8_t* data, uint8_t length);
fcdMode fcdAppGetParam(uint8_t command, uint8_t* data, uint8_t length);

fcdMode fcdBlReset();
fcdMode fcdBlErase();
// The image is indexed by flash address; its bytes from the device's first
// address up to size go in 48-byte blocks, a short last one padded with
// 0xFF. An image whose last block, padding included, would reach past the
// flash bound is refused before any block (the application mode code), as
// is any bad reply.
fcdMode fcdBlWriteFirmware(const char* image, int64_t size);
fcdMode fcdBlVerifyFirmware(const char* image, int64_t size);
