#include <pmt_pool.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

using pmt::pmt_pool;

namespace {

uintptr_t addr(void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

struct layout_case {
    size_t itemsize, alignment, allocation_size;
    size_t stride; // distance between items of one block
    size_t alignment_seen;
    size_t per_block; // items one block yields, or 0 when it depends on the block's address
};

} // namespace

TEST(PmtPool, BlocksHandOutAlignedItemsFromTheHighestDown)
{
    const layout_case cases[] = {
        {10, 16, 100, 16, 16, 10},                     // block raised to 160 bytes, 175 allocated
        {24, 8, 4096, 24, 8, 170},                     // 4103 bytes allocated
        {1, 1, 64, sizeof(void*), alignof(void*), 8},  // raised to pointer size
        {4, 4, 100, sizeof(void*), alignof(void*), 0}, // link does not fit in 4 bytes
        {1, 64, 1, 64, 64, 1},                         // a block holds at least one item
        {100, 8, 1, 104, 8, 15},                       // raised to 16 x 100 bytes
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.itemsize);
        pmt_pool pool(c.itemsize, c.alignment, c.allocation_size, 0);
        std::vector<void*> items;
        void* first = pool.malloc();
        items.push_back(first);
        EXPECT_EQ(addr(first) % c.alignment_seen, 0u);
        // The following items of the same block lie one stride below.
        size_t n = 1;
        for (;;) {
            void* p = pool.malloc();
            items.push_back(p);
            EXPECT_EQ(addr(p) % c.alignment_seen, 0u);
            if (addr(p) != addr(items[items.size() - 2]) - c.stride)
                break; // a new block
            n++;
        }
        if (c.per_block != 0)
            EXPECT_EQ(n, c.per_block);
        else
            EXPECT_GE(n, 1u);
        std::set<void*> distinct(items.begin(), items.end());
        EXPECT_EQ(distinct.size(), items.size());
        // Every item can hold its full rounded size without overlapping.
        for (void* p : items)
            std::fill_n(static_cast<unsigned char*>(p), c.stride, 0xA5);
        for (void* p : items)
            pool.free(p);
    }
}

TEST(PmtPool, FreedItemIsTheNextHandedOut)
{
    pmt_pool pool(32, 16, 4096, 0);
    void* a = pool.malloc();
    void* b = pool.malloc();
    pool.free(a);
    EXPECT_EQ(pool.malloc(), a);
    pool.free(b);
    pool.free(a);
    EXPECT_EQ(pool.malloc(), a);
    EXPECT_EQ(pool.malloc(), b);
    pool.free(nullptr);
    void* c = pool.malloc();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
}

TEST(PmtPool, LimitMakesACallerWaitForTheNextFreedItem)
{
    pmt_pool pool(16, 16, 4096, 2);
    void* a = pool.malloc();
    void* b = pool.malloc();
    std::atomic<bool> returned(false);
    void* got = nullptr;
    boost::thread waiter([&] {
        got = pool.malloc();
        returned = true;
    });
    // The waiter cannot return before an item is freed, however long it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    pool.free(b);
    waiter.join();
    EXPECT_EQ(got, b);
    pool.free(a);
    pool.free(got);
}

TEST(PmtPool, InterruptedWaitLeavesWithoutAnItem)
{
    pmt_pool pool(16, 16, 4096, 1);
    void* a = pool.malloc();
    std::atomic<bool> interrupted(false);
    boost::thread waiter([&] {
        try {
            pool.malloc();
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    waiter.interrupt();
    waiter.join();
    EXPECT_TRUE(interrupted.load());

    // The count is unchanged: after one free an item is there at once.
    pool.free(a);
    void* got = nullptr;
    boost::thread taker([&] { got = pool.malloc(); });
    ASSERT_TRUE(taker.timed_join(boost::posix_time::seconds(30)));
    EXPECT_EQ(got, a);
    pool.free(got);
}

TEST(PmtPool, ThreadsShareALimitedPool)
{
    pmt_pool pool(8, 8, 256, 3);
    boost::thread_group threads;
    for (int t = 0; t < 6; t++) {
        threads.create_thread([&pool] {
            for (int i = 0; i < 2000; i++) {
                void* p = pool.malloc();
                *static_cast<uint64_t*>(p) = i;
                pool.free(p);
            }
        });
    }
    threads.join_all();
    std::set<void*> items;
    for (int i = 0; i < 3; i++)
        items.insert(pool.malloc());
    EXPECT_EQ(items.size(), 3u);
    for (void* p : items)
        pool.free(p);
}
