#pragma once
// Runs a check in a new process of the test program, for behaviour that
// happens once per process (the preferences are read on the first ranking):
// the check's process starts from scratch whatever ran before in this one.

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessel_test {

// Runs check in a re-executed test process; fails when any of its
// expectations failed there (their messages go to that process's output).
#define TESSEL_EXPECT_IN_FRESH_PROCESS(check)                                                      \
    do {                                                                                           \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
        EXPECT_EXIT(                                                                               \
            {                                                                                      \
                check();                                                                           \
                std::exit(::testing::Test::HasFailure() ? 1 : 0);                                  \
            },                                                                                     \
            ::testing::ExitedWithCode(0), "");                                                     \
    } while (0)

} // namespace tessel_test
