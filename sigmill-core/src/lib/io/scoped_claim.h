#pragma once
// Scoped claim of a port or bus (anything with lock() and unlock()).

#include <exception>

// Claims for its scope. Leaving the scope normally releases the claim and
// lets a failed release raise; leaving it by an exception releases it too,
// but then swallows a failed release (after the port's own report), since a
// second exception would end the process.
template <typename T> class scoped_claim {
  public:
    explicit scoped_claim(T& medium) : d_medium(medium), d_uncaught(std::uncaught_exceptions())
    {
        d_medium.lock();
    }
    ~scoped_claim() noexcept(false)
    {
        if (std::uncaught_exceptions() > d_uncaught) {
            try {
                d_medium.unlock();
            } catch (...) {
            }
        } else {
            d_medium.unlock();
        }
    }
    scoped_claim(const scoped_claim&) = delete;
    scoped_claim& operator=(const scoped_claim&) = delete;

  private:
    T& d_medium;
    int d_uncaught;
};
