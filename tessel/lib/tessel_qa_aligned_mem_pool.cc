/*
 * Allocates zeroed test buffers and rounds each address up to the library's alignment.
 */
#include <tessel.h>
#include <tessel_qa_aligned_mem_pool.h>

#include <cstdint>

void* tessel_qa_aligned_mem_pool::allocate(size_t size)
{
    const size_t alignment = tessel_get_alignment();
    // The extra alignment - 1 bytes leave room for the rounding.
    d_arrays.emplace_back(new unsigned char[size + alignment - 1]());
    const uintptr_t address = reinterpret_cast<uintptr_t>(d_arrays.back().get());
    return reinterpret_cast<void*>((address + alignment - 1) & ~(uintptr_t(alignment) - 1));
}
