#pragma once
// Skips a test whose mechanism lies outside ThreadSanitizer's model: an
// LD_PRELOAD fault-injection shim beside the sanitizer's own interceptors,
// or an exception thrown out of a signal handler.

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#define SXTEST_SKIP_UNDER_TSAN()                                                                   \
    GTEST_SKIP() << "not meaningful under ThreadSanitizer"
#else
#define SXTEST_SKIP_UNDER_TSAN()                                                                   \
    do {                                                                                           \
    } while (0)
#endif
