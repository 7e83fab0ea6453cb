#include <pmt_pool.h>

#include <algorithm>
#include <cstdint>

namespace pmt {

namespace {

size_t round_up(size_t x, size_t stride)
{
    return ((x + stride - 1) / stride) * stride;
}

} // namespace

pmt_pool::pmt_pool(size_t itemsize, size_t alignment, size_t allocation_size, size_t max_items)
    // An item holds the free-list link while it is free, so it needs at
    // least the size and the alignment of a pointer.
    : d_itemsize(round_up(std::max(itemsize, sizeof(item)), std::max(alignment, alignof(item)))),
      d_alignment(std::max(alignment, alignof(item))),
      d_allocation_size(std::max(allocation_size, 16 * itemsize)), d_max_items(max_items),
      d_n_items(0), d_freelist(nullptr)
{
    // A block of at least one rounded item yields at least one item, as the
    // alignment slack covers the distance to the first aligned address.
    d_allocation_size = std::max(d_allocation_size, d_itemsize);
}

pmt_pool::~pmt_pool()
{
    for (char* block : d_allocations)
        delete[] block;
}

void* pmt_pool::malloc()
{
    boost::unique_lock<boost::mutex> lock(d_mutex);

    if (d_max_items != 0) {
        while (d_n_items >= d_max_items)
            d_cond.wait(lock); // an interruption point
    }

    if (d_freelist == nullptr) {
        // Reserve the record first, so that a failure leaves the pool as it was.
        d_allocations.reserve(d_allocations.size() + 1);
        size_t total = d_allocation_size + d_alignment - 1;
        char* base = new char[total];
        d_allocations.push_back(base);

        uintptr_t b = reinterpret_cast<uintptr_t>(base);
        uintptr_t start = (b + d_alignment - 1) & ~static_cast<uintptr_t>(d_alignment - 1);
        size_t n = (b + total - start) / d_itemsize;

        // Each item links to the one below it; the lowest ends the list and
        // the highest becomes the head.
        item* below = nullptr;
        for (size_t i = 0; i < n; i++) {
            item* it = reinterpret_cast<item*>(base + (start - b) + i * d_itemsize);
            it->d_next = below;
            below = it;
        }
        d_freelist = below;
    }

    item* p = d_freelist;
    d_freelist = p->d_next;
    d_n_items++;
    return p;
}

void pmt_pool::free(void* p)
{
    if (p == nullptr)
        return;

    boost::lock_guard<boost::mutex> lock(d_mutex);
    item* it = static_cast<item*>(p);
    it->d_next = d_freelist;
    d_freelist = it;
    d_n_items--;
    if (d_max_items != 0)
        d_cond.notify_one();
}

} // namespace pmt
