/*
 * Checks a holder that passes a value from a setter to a taker: get() shows the newest value at
 * once, while take() hands it over once and then reports nothing until the next set().
 */
#include <pending_update.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(PendingUpdate, TakeGivesLatestValueOnceAndGetCopiesAtOnce)
{
    // The constructor's value does not count as pending, so take() returns false and leaves out
    // untouched.
    pending_update<std::vector<int>> p(std::vector<int>{7});
    std::vector<int> out;
    EXPECT_FALSE(p.pending());
    EXPECT_FALSE(p.take(out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(p.get(), std::vector<int>{7});

    p.set({1, 2});
    p.set({3, 4, 5});
    EXPECT_EQ(p.get(), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(p.pending());
    ASSERT_TRUE(p.take(out));
    EXPECT_EQ(out, (std::vector<int>{3, 4, 5}));
    EXPECT_FALSE(p.pending());
    EXPECT_FALSE(p.take(out));
}

// A writer sets vectors whose elements all equal their length; the reader
// must only ever see whole vectors, and must see the last one.
TEST(PendingUpdate, ConcurrentSetsAreTakenWholeAndTheLastArrives)
{
    pending_update<std::vector<int>> p;
    constexpr int rounds = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= rounds; ++i)
            p.set(std::vector<int>(static_cast<size_t>(i % 50 + 1), i % 50 + 1));
        done.store(true);
    });
    std::vector<int> seen;
    int takes = 0;
    // done is read before pending(): the writer sets its last value before done, so a true done
    // means pending() already covers that value. The opposite order could leave the last value
    // untaken.
    while (!done.load() || p.pending()) {
        if (p.take(seen)) {
            ++takes;
            ASSERT_FALSE(seen.empty());
            for (int v : seen)
                ASSERT_EQ(v, static_cast<int>(seen.size()));
        }
    }
    writer.join();
    EXPECT_GT(takes, 0);
    // The last round is i = 20000, and 20000 % 50 + 1 is 1.
    EXPECT_EQ(seen.size(), static_cast<size_t>(rounds % 50 + 1));
}
