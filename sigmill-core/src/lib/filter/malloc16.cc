#include <malloc16.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

// The block is over-allocated by 31 bytes; the aligned address lies 16 to 31
// bytes above the malloc start, which is stored in the word just below it.
void* malloc16Align(size_t size)
{
    if (size > std::numeric_limits<size_t>::max() - 31)
        return nullptr;
    void* start = std::malloc(size + 31);
    if (!start)
        return nullptr;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(start) + 31) & ~uintptr_t(15);
    void* result = reinterpret_cast<void*>(aligned);
    reinterpret_cast<void**>(result)[-1] = start;
    return result;
}

void* calloc16Align(size_t count, size_t size)
{
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return nullptr;
    void* p = malloc16Align(count * size);
    if (p)
        std::memset(p, 0, count * size);
    return p;
}

void free16Align(void* pointer)
{
    if (!pointer)
        return;
    std::free(reinterpret_cast<void**>(pointer)[-1]);
}
