#pragma once
// Sinks that keep the last sample, or the last vector item, of a stream for
// the application to read while the graph runs.

#include <generated_ops.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <cstdint>
#include <mutex>
#include <vector>

// Keeps the last sample seen; zero until the first. last_sample may be
// called from any thread: the value is stored and read whole under a lock.
template <typename T> class sx_probe_signal : public sx_sync_block {
  public:
    ~sx_probe_signal() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    T last_sample() const;

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    sx_probe_signal();

    mutable std::mutex d_mutex; // guards d_level
    T d_level;
};

// Keeps the last item of a stream of vectors of vlen values; vlen zeros
// until the first. last_vector returns a copy, never a mix of two items.
template <typename T> class sx_probe_signal_v : public sx_sync_block {
  public:
    ~sx_probe_signal_v() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    std::vector<T> last_vector() const;

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    explicit sx_probe_signal_v(unsigned int vlen);

    mutable std::mutex d_mutex; // guards d_level
    std::vector<T> d_level;
    const unsigned int d_vlen;
};

#define SX_PROBE_ALIAS(T, letter)                                                                  \
    typedef sx_probe_signal<T> sx_probe_signal_##letter;                                           \
    typedef std::shared_ptr<sx_probe_signal_##letter> sx_probe_signal_##letter##_sptr;             \
    typedef sx_probe_signal_v<T> sx_probe_signal_v##letter;                                        \
    typedef std::shared_ptr<sx_probe_signal_v##letter> sx_probe_signal_v##letter##_sptr;           \
    sx_probe_signal_##letter##_sptr sx_make_probe_signal_##letter();                               \
    sx_probe_signal_v##letter##_sptr sx_make_probe_signal_v##letter(unsigned int vlen);

SX_PROBE_ALIAS(uint8_t, b)
SX_PROBE_ALIAS(sx_complex, c)
SX_PROBE_ALIAS(float, f)
SX_PROBE_ALIAS(int32_t, i)
SX_PROBE_ALIAS(int16_t, s)

#undef SX_PROBE_ALIAS
