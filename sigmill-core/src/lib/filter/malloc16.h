#pragma once
// 16-byte aligned allocation on top of malloc. A block from malloc16Align or
// calloc16Align is released only with free16Align.

#include <cstddef>

// At least size bytes at a multiple of 16; null when memory is exhausted or
// the request cannot be represented.
void* malloc16Align(size_t size);
// count * size zeroed bytes at a multiple of 16; null as for malloc16Align,
// also when count * size overflows.
void* calloc16Align(size_t count, size_t size);
// Releases a block of malloc16Align or calloc16Align; null does nothing.
void free16Align(void* pointer);
