#pragma once
// pmt_pool: a thread-safe allocator of fixed-size, aligned items carved from
// large blocks and recycled through a free list (last in, first out), with an
// optional limit on the number of items out at once. A caller that would
// exceed the limit waits, at an interruption point of Boost threads, until
// another thread frees an item. Blocks go back to the system only when the
// pool is destroyed.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstddef>
#include <vector>

namespace pmt {

class pmt_pool {
  public:
    // itemsize: bytes per item; alignment: a power of two; allocation_size:
    // bytes of items per block; max_items: the most items out at once, 0 for
    // no limit. Items are at least the size and alignment of a pointer, and a
    // block holds at least one item.
    pmt_pool(size_t itemsize, size_t alignment, size_t allocation_size, size_t max_items);
    ~pmt_pool();

    pmt_pool(const pmt_pool&) = delete;
    pmt_pool& operator=(const pmt_pool&) = delete;

    // One item, waiting first while the limit is reached; raises
    // std::bad_alloc when a block cannot be allocated and
    // boost::thread_interrupted when interrupted while waiting.
    void* malloc();
    // Gives an item back; a null p does nothing.
    void free(void* p);

  private:
    struct item {
        item* d_next;
    };

    boost::mutex d_mutex;
    boost::condition_variable d_cond;
    size_t d_itemsize;
    size_t d_alignment;
    size_t d_allocation_size;
    size_t d_max_items;
    size_t d_n_items;
    item* d_freelist;
    std::vector<char*> d_allocations;
};

} // namespace pmt
