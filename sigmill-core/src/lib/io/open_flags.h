#pragma once
// The large-file open flag where the platform has one (0 where offsets are
// 64-bit anyway).

#include <fcntl.h>

#ifdef O_LARGEFILE
constexpr int SX_O_LARGEFILE = O_LARGEFILE;
#else
constexpr int SX_O_LARGEFILE = 0;
#endif
