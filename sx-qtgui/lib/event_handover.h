#pragma once
// Marks the hand-over of a posted event for ThreadSanitizer: Qt's event
// queue locks with primitives the sanitizer does not see (Qt is not built
// with it), so the poster's writes into the event and the receiver's reads
// would otherwise look unordered. Compiles to nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace sigmill::qtgui {

// Call on the posting thread just before postEvent.
inline void mark_event_posted(const void* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(event));
#else
    (void)event;
#endif
}

// Call on the receiving thread before reading the event.
inline void mark_event_received(const void* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(event));
#else
    (void)event;
#endif
}

} // namespace sigmill::qtgui
