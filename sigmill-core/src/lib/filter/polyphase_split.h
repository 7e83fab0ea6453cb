#pragma once
// The split of a prototype FIR filter into the N branches of a polyphase
// bank, shared by every polyphase block. Branch i holds h[i], h[i + N],
// h[i + 2N], ... of the prototype h extended with zeros at its end to
// exactly N * T taps, T = ceil(L / N); each branch runs in its own kernel.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

typedef std::vector<std::vector<float>> sx_polyphase_rows;

// Where branch i's taps are stored: row i (forward) or row N - 1 - i
// (reversed). Kernel i receives branch i's taps either way.
enum class sx_row_placement { forward, reversed };

// T = ceil(L / N) as the blocks compute it.
inline unsigned sx_polyphase_taps_per_branch(size_t ntaps, unsigned nbranches)
{
    return static_cast<unsigned>(
        std::ceil(static_cast<double>(ntaps) / static_cast<double>(nbranches)));
}

// Splits taps into nbranches rows of T taps, calls load(i, row) for every
// branch i and stores the rows as placed; returns T. nbranches must be at
// least 1.
template <class Load>
unsigned sx_polyphase_split(const std::vector<float>& taps, unsigned nbranches,
                            sx_row_placement placement, sx_polyphase_rows& rows, Load load)
{
    const unsigned T = sx_polyphase_taps_per_branch(taps.size(), nbranches);
    std::vector<float> e(taps);
    e.resize(static_cast<size_t>(nbranches) * T, 0.0f);
    rows.resize(nbranches);
    for (unsigned i = 0; i < nbranches; i++) {
        std::vector<float> row(T, 0.0f);
        for (unsigned j = 0; j < T; j++)
            row[j] = e[i + static_cast<size_t>(j) * nbranches];
        load(i, row);
        rows[placement == sx_row_placement::forward ? i : nbranches - 1 - i].swap(row);
    }
    return T;
}

// The same, loading each kernel of the bank with its branch's taps.
template <class Kernel>
unsigned sx_polyphase_split(const std::vector<float>& taps, sx_row_placement placement,
                            sx_polyphase_rows& rows,
                            const std::vector<std::unique_ptr<Kernel>>& kernels)
{
    return sx_polyphase_split(
        taps, static_cast<unsigned>(kernels.size()), placement, rows,
        [&kernels](unsigned i, const std::vector<float>& row) { kernels[i]->set_taps(row); });
}

// Writes every row on the standard output as "filter[r]: [" with " %.4e"
// per tap, then puts(last_line): "]\n" leaves an empty line after each
// row, "]" ends it with one newline.
void sx_polyphase_print_taps(const sx_polyphase_rows& rows, const char* last_line);

// Checks a channel map for nbins bins and nconnected streams:
// std::invalid_argument(range_text) for an entry outside 0..nbins - 1,
// std::invalid_argument(short_text) for fewer entries than streams.
void sx_polyphase_check_map(const std::vector<int>& map, unsigned nbins, int nconnected,
                            const char* range_text, const char* short_text);

// std::invalid_argument "<who>: <what> must be at least <n>" when value < n.
void sx_polyphase_require(size_t value, size_t n, const char* who, const char* what);

// Bounds on a bank built from a caller's count. Each branch costs its
// kernel and its row, about 200 bytes, beyond its taps, so a count in the
// millions would take gigabytes before the first item flows: both the
// branches and the coefficients are bounded, and checked before anything
// is allocated.
constexpr unsigned sx_polyphase_max_branches = 1u << 20;
// Branches times taps per branch, zeros of the padding included; the same
// bound as the tap counts that the filter design estimates may give.
constexpr size_t sx_polyphase_max_coefficients = size_t(1) << 26;

// The coefficients of ntaps taps padded to a whole number of taps on each
// of nbranches branches (nbranches >= 1).
inline size_t sx_polyphase_coefficients(size_t ntaps, unsigned nbranches)
{
    return (ntaps / nbranches + (ntaps % nbranches != 0)) * static_cast<size_t>(nbranches);
}

// std::invalid_argument "<who>: <count_name> must be at most 1048576" for
// more branches; then sx_polyphase_check_coefficients. Returns nbranches.
unsigned sx_polyphase_check_bank(unsigned nbranches, size_t ntaps, const std::string& who,
                                 const char* count_name);

// std::invalid_argument "<who>: taps must come to at most 67108864
// coefficients over <count_name> = <nbranches> branches" when the padded
// taps exceed the bound; a count of 0 branches is left to the caller.
void sx_polyphase_check_coefficients(unsigned nbranches, size_t ntaps, const std::string& who,
                                     const char* count_name);
