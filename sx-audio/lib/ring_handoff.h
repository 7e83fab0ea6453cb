#pragma once
// Copies into and out of JACK's lock-free ring, with the hand-over marked
// for ThreadSanitizer, which cannot see the ordering inside the
// (uninstrumented) JACK library. Each side copies through the ring's
// vectors and publishes what it copied before it moves the ring's pointer,
// and acquires before it uses what the other side's pointer offers. No
// extra code in other builds.

#include <jack/ringbuffer.h>

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace sigmill {
namespace detail {

inline void ring_published(jack_ringbuffer_t* ring)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(ring);
#else
    (void)ring;
#endif
}

inline void ring_acquired(jack_ringbuffer_t* ring)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(ring);
#else
    (void)ring;
#endif
}

// Writes up to n bytes (as jack_ringbuffer_write); returns the count written.
inline size_t ring_write(jack_ringbuffer_t* ring, const char* src, size_t n)
{
    jack_ringbuffer_data_t v[2];
    jack_ringbuffer_get_write_vector(ring, v);
    ring_acquired(ring);
    size_t done = 0;
    for (const jack_ringbuffer_data_t& part : v) {
        const size_t k = std::min(part.len, n - done);
        if (k > 0)
            std::memcpy(part.buf, src + done, k);
        done += k;
    }
    ring_published(ring);
    jack_ringbuffer_write_advance(ring, done);
    return done;
}

// Reads up to n bytes (as jack_ringbuffer_read); returns the count read.
inline size_t ring_read(jack_ringbuffer_t* ring, char* dst, size_t n)
{
    jack_ringbuffer_data_t v[2];
    jack_ringbuffer_get_read_vector(ring, v);
    ring_acquired(ring);
    size_t done = 0;
    for (const jack_ringbuffer_data_t& part : v) {
        const size_t k = std::min(part.len, n - done);
        if (k > 0)
            std::memcpy(dst + done, part.buf, k);
        done += k;
    }
    ring_published(ring);
    jack_ringbuffer_read_advance(ring, done);
    return done;
}

} // namespace detail
} // namespace sigmill
