#pragma once
// Fixed-length delay line.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <vector>

// An item comes out `size` exchanges after it went in; a fresh or reset
// line gives zero items first. A size of 0 passes items straight through.
template <class T> class interleaver_fifo {
  public:
    explicit interleaver_fifo(unsigned int size) : size(size), position(0), buffer(size, T()) {}
    virtual ~interleaver_fifo() = default;

    // Behaves as if newly built.
    void reset()
    {
        position = 0;
        std::fill(buffer.begin(), buffer.end(), T());
    }

    T exchange(const T input)
    {
        if (size == 0)
            return input;
        T retval = buffer[position];
        buffer[position] = input;
        if (++position >= size)
            position = 0;
        return retval;
    }

  protected:
    unsigned int size;
    unsigned int position;
    std::vector<T> buffer;
};
