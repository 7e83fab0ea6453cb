#include "interleaver.h"

#include "file_not_found.h"
#include "quicksort_index.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace {
// The C library generator is process-wide: seeding and drawing one
// interleaver's keys happen under this lock so that concurrent
// constructions cannot interleave their draws.
std::mutex rand_mutex;

bool is_permutation(const std::vector<int>& p)
{
    std::vector<char> seen(p.size(), 0);
    for (int v : p) {
        if (v < 0 || static_cast<size_t>(v) >= p.size() || seen[v])
            return false;
        seen[v] = 1;
    }
    return true;
}

const char* const read_error = "interleaver::interleaver(const char *name): file read error\n";
} // namespace

interleaver::interleaver() : d_K(0) {}

interleaver::interleaver(int K, const std::vector<int>& INTER) : d_K(K), d_INTER(INTER)
{
    if (K < 0)
        throw std::invalid_argument("interleaver: K must not be negative");
    if (INTER.size() != static_cast<size_t>(K) || !is_permutation(INTER))
        throw std::invalid_argument("interleaver: INTER is not a permutation of 0 .. K-1");
    build_deinter();
}

interleaver::interleaver(const char* name) : d_K(0)
{
    FILE* f = std::fopen(name, "r");
    if (!f)
        throw std::runtime_error("file open error in interleaver()");
    // Every value must be there and the table must be a permutation: a short
    // or garbled file would otherwise index outside DEINTER.
    bool ok = std::fscanf(f, "%d\n", &d_K) == 1 && d_K >= 0;
    if (ok) {
        std::vector<int> inter;
        for (int i = 0; ok && i < d_K; i++) {
            int v;
            ok = std::fscanf(f, "%d", &v) == 1;
            inter.push_back(v);
        }
        ok = ok && is_permutation(inter);
        d_INTER = std::move(inter);
    }
    std::fclose(f);
    if (!ok)
        throw std::runtime_error(read_error);
    build_deinter();
}

interleaver::interleaver(int K, int seed) : d_K(K)
{
    if (K < 0)
        throw std::invalid_argument("interleaver: K must not be negative");
    d_INTER.resize(K);
    std::vector<int> key(K);
    {
        std::lock_guard<std::mutex> lock(rand_mutex);
        if (seed >= 0)
            std::srand(static_cast<unsigned int>(seed));
        for (int i = 0; i < K; i++) {
            d_INTER[i] = i;
            key[i] = std::rand();
        }
    }
    if (K > 0)
        quicksort_index(key, d_INTER, 0, K - 1);
    build_deinter();
}

void interleaver::build_deinter()
{
    d_DEINTER.assign(d_K, 0);
    for (int i = 0; i < d_K; i++)
        d_DEINTER[d_INTER[i]] = i;
}

void interleaver::write_interleaver_txt(std::string filename) const
{
    FILE* f = std::fopen(filename.c_str(), "w");
    if (!f)
        throw_file_not_found();
    std::fprintf(f, "%d\n", d_K);
    std::fflush(f);
    std::fprintf(f, "\n");
    std::fflush(f);
    for (int v : d_INTER)
        std::fprintf(f, "%d ", v);
    std::fprintf(f, "\n");
    std::fclose(f);
}
