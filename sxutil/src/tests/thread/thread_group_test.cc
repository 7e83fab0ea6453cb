#include <thread_group.h>

#include <atomic>
#include <boost/thread/barrier.hpp>
#include <gtest/gtest.h>

using sxutil::thread_group;

TEST(ThreadGroup, NewGroupIsEmptyAndJoinsAtOnce)
{
    thread_group g;
    EXPECT_EQ(g.size(), 0u);
    g.join_all();
    g.interrupt_all();
    EXPECT_EQ(g.size(), 0u);
}

TEST(ThreadGroup, CreatedThreadsRunAndJoinInOrder)
{
    thread_group g;
    std::atomic<int> ran(0);
    for (int i = 0; i < 5; i++)
        g.create_thread([&ran] { ran++; });
    EXPECT_EQ(g.size(), 5u);
    g.join_all();
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(g.size(), 5u);
}

TEST(ThreadGroup, AddingTheSameThreadTwiceKeepsOneEntry)
{
    thread_group g;
    boost::thread* t = new boost::thread([] {});
    g.add_thread(t);
    g.add_thread(t);
    EXPECT_EQ(g.size(), 1u);
    g.join_all();
}

TEST(ThreadGroup, RemovedThreadKeepsRunningAndBelongsToTheCaller)
{
    thread_group g;
    boost::barrier started(2), release(2);
    boost::thread* t = g.create_thread([&] {
        started.wait();
        release.wait();
    });
    boost::thread other([] {});
    g.remove_thread(&other); // not in the group: nothing changes
    EXPECT_EQ(g.size(), 1u);

    started.wait();
    g.remove_thread(t);
    EXPECT_EQ(g.size(), 0u);
    g.join_all(); // returns at once: t is no longer the group's
    EXPECT_TRUE(t->joinable());
    release.wait();
    t->join();
    delete t;
    other.join();
}

TEST(ThreadGroup, InterruptAllStopsEveryThreadAtItsNextInterruptionPoint)
{
    thread_group g;
    std::atomic<int> interrupted(0);
    for (int i = 0; i < 3; i++) {
        g.create_thread([&interrupted] {
            try {
                boost::mutex m;
                boost::condition_variable never;
                boost::unique_lock<boost::mutex> lock(m);
                for (;;)
                    never.wait(lock);
            } catch (const boost::thread_interrupted&) {
                interrupted++;
            }
        });
    }
    g.interrupt_all();
    g.join_all();
    EXPECT_EQ(interrupted.load(), 3);
}

TEST(ThreadGroup, DestructorLeavesRunningThreadsDetached)
{
    std::atomic<bool> done(false);
    boost::barrier release(2);
    {
        thread_group g;
        g.create_thread([&] {
            release.wait();
            done = true;
        });
    }
    release.wait(); // the thread still runs after its group is gone
    while (!done.load())
        boost::this_thread::yield();
    SUCCEED();
}

// One thread waits in join_all while others interrupt the same threads:
// the calls on the thread objects must not overlap (ThreadSanitizer would
// report the shared thread records), and the join must still end.
TEST(ThreadGroup, InterruptWhileAnotherThreadJoinsIsSafe)
{
    for (int round = 0; round < 50; round++) {
        thread_group g;
        for (int i = 0; i < 3; i++)
            g.create_thread([] {
                try {
                    boost::mutex m;
                    boost::condition_variable never;
                    boost::unique_lock<boost::mutex> lock(m);
                    for (;;)
                        never.wait(lock);
                } catch (const boost::thread_interrupted&) {
                }
            });
        std::atomic<bool> joined(false);
        boost::thread joiner([&] {
            g.join_all();
            joined = true;
        });
        boost::thread interrupter([&] {
            while (!joined.load())
                g.interrupt_all();
        });
        interrupter.join();
        joiner.join();
        g.interrupt_all(); // after the join: the thread objects are idle
        EXPECT_EQ(3u, g.size());
    }
}
