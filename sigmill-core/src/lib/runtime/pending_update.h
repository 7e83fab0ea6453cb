#pragma once
// Hand-over of a live parameter from any thread to a block's work function.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <atomic>
#include <mutex>
#include <utility>

// set() stores a whole value under a lock and then raises a flag; the block
// tests the flag at the start of work (one relaxed-cost atomic load when
// nothing changed) and takes the latest value under the lock. A value is
// never seen half-written, and of several sets between two takes the last
// one arrives. get() copies the last value set, at once, whether or not the
// block has taken it yet.
template <typename T> class pending_update {
  public:
    pending_update() = default;
    explicit pending_update(T initial) : d_value(std::move(initial)) {}

    pending_update(const pending_update&) = delete;
    pending_update& operator=(const pending_update&) = delete;

    // Stores v as the latest value and marks it pending.
    void set(T v)
    {
        {
            std::lock_guard<std::mutex> lock(d_mutex);
            d_value = std::move(v);
        }
        d_pending.store(true, std::memory_order_release);
    }

    // A copy of the last value set (or the initial value).
    T get() const
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        return d_value;
    }

    // True when a value was set since the last take.
    bool pending() const { return d_pending.load(std::memory_order_acquire); }

    // When a value is pending, copies the latest into out, clears the flag
    // and returns true; otherwise leaves out alone and returns false.
    bool take(T& out)
    {
        if (!d_pending.load(std::memory_order_acquire))
            return false;
        std::lock_guard<std::mutex> lock(d_mutex);
        // Cleared under the lock: a set that lands after this copy raises
        // the flag again and is taken next time.
        d_pending.store(false, std::memory_order_relaxed);
        out = d_value;
        return true;
    }

  private:
    mutable std::mutex d_mutex;
    T d_value{};
    std::atomic<bool> d_pending{false};
};
