#pragma once
// Convolutional interleaver of B branches, and its inverse.

#include <interleaver_fifo.h>

#include <memory>
#include <vector>

// A commutator feeds branch 0, 1, ... B - 1 in turn; branch b delays by
// b * step items when interleaving and by (B - 1 - b) * step items when
// deinterleaving, so that the pair delays every item by pair_delay().
template <class T> class convolutional_interleaver {
  public:
    convolutional_interleaver(bool interleave_p, int nbanks, int fifo_size_incr)
        : commutator(0), bank_count(nbanks), fifo_step(fifo_size_incr)
    {
        fifos.reserve(nbanks);
        for (int b = 0; b < nbanks; b++) {
            const int delay = interleave_p ? b : nbanks - 1 - b;
            fifos.emplace_back(new interleaver_fifo<T>(static_cast<unsigned>(delay * fifo_step)));
        }
    }
    virtual ~convolutional_interleaver() = default;

    void restart_commutator() { commutator = 0; }

    T shift(T input)
    {
        T retval = fifos[commutator]->exchange(input);
        if (++commutator >= bank_count)
            commutator = 0;
        return retval;
    }

    // Delay of an interleaver and a deinterleaver in step, in items.
    int pair_delay() const { return bank_count * fifo_step * (bank_count - 1); }

  protected:
    int commutator;
    int bank_count;
    int fifo_step;
    std::vector<std::unique_ptr<interleaver_fifo<T>>> fifos;
};
