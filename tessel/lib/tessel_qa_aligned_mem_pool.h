#pragma once
// Owner of the kernel test harness's buffers: each allocation is a new
// zero-filled array whose returned address is aligned to
// tessel_get_alignment(); destroying the pool frees them all.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstddef>
#include <memory>
#include <vector>

class tessel_qa_aligned_mem_pool {
  public:
    tessel_qa_aligned_mem_pool() = default;
    tessel_qa_aligned_mem_pool(const tessel_qa_aligned_mem_pool&) = delete;
    tessel_qa_aligned_mem_pool& operator=(const tessel_qa_aligned_mem_pool&) = delete;

    // size zero-filled bytes at an address aligned to tessel_get_alignment().
    void* allocate(size_t size);

  private:
    std::vector<std::unique_ptr<unsigned char[]>> d_arrays;
};
