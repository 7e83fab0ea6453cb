#include "fork_generation.h"

#include <atomic>
#include <pthread.h>

namespace {

std::atomic<unsigned long> s_generation{0};

void count_child()
{
    s_generation.fetch_add(1, std::memory_order_relaxed);
}

// Registered when the library loads, before any object can record a number.
const int s_registered = pthread_atfork(nullptr, nullptr, &count_child);

} // namespace

unsigned long sx_fork_generation::current()
{
    (void)s_registered;
    return s_generation.load(std::memory_order_relaxed);
}
