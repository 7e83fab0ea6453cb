#pragma once
// A fixed permutation of a block of K positions and its inverse.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <string>
#include <vector>

// Position i of the interleaved block takes the item at position INTER[i]
// of the block before interleaving; DEINTER[INTER[i]] = i. INTER is always a
// permutation of 0 .. K-1: every constructor refuses anything else.
class interleaver {
  public:
    interleaver();
    // std::invalid_argument when K < 0 or INTER is not a permutation of
    // 0 .. K-1.
    interleaver(int K, const std::vector<int>& INTER);
    // Reads K and the K entries of INTER; std::runtime_error "file open error
    // in interleaver()" or "interleaver::interleaver(const char *name): file
    // read error\n" (also for missing values or a table that is not a
    // permutation).
    explicit interleaver(const char* name);
    // A random permutation from the C library's generator, seeded with
    // srand(seed) when seed >= 0; std::invalid_argument when K < 0.
    interleaver(int K, int seed);

    int K() const { return d_K; }
    const std::vector<int>& INTER() const { return d_INTER; }
    const std::vector<int>& DEINTER() const { return d_DEINTER; }

    // Writes K, an empty line and the entries of INTER. When the file cannot
    // be created, prints "file not found " on stdout and throws
    // std::runtime_error.
    void write_interleaver_txt(std::string filename) const;

  private:
    void build_deinter();

    int d_K;
    std::vector<int> d_INTER;
    std::vector<int> d_DEINTER;
};
