#pragma once
// Runs part of a test in a child process with a time limit, for cases that
// could crash or hang the test program: the child must return true from the
// body and exit within the limit, otherwise the expectation fails (a crash
// shows as a signal, a hang as SIGALRM).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace sxtest {

inline void expect_child_succeeds(const std::function<bool()>& body, unsigned seconds = 60)
{
    // The child runs the test afresh in a new process, so that it may start
    // scheduler threads and pick its own scheduler.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            alarm(seconds);
            std::_Exit(body() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace sxtest
