/*
 * Prints the tap rows of a polyphase bank and checks the arguments of blocks built on one. The
 * checks return quietly when the values are acceptable and throw std::invalid_argument otherwise,
 * so callers run them before changing any state.
 */
#include <polyphase_split.h>

#include <cstdio>

void sx_polyphase_print_taps(const sx_polyphase_rows& rows, const char* last_line)
{
    for (size_t r = 0; r < rows.size(); r++) {
        std::printf("filter[%d]: [", static_cast<int>(r));
        for (float t : rows[r])
            std::printf(" %.4e", static_cast<double>(t));
        // puts adds the newline that ends the row.
        std::puts(last_line);
    }
}

void sx_polyphase_require(size_t value, size_t n, const char* who, const char* what)
{
    if (value < n)
        throw std::invalid_argument(std::string(who) + ": " + what + " must be at least " +
                                    std::to_string(n));
}

void sx_polyphase_check_map(const std::vector<int>& map, unsigned nbins, int nconnected,
                            const char* range_text, const char* short_text)
{
    for (int m : map)
        if (m < 0 || static_cast<unsigned>(m) >= nbins)
            throw std::invalid_argument(range_text);
    // A map longer than the number of connected streams is accepted, but its extra entries must
    // still pass the range test above.
    if (map.size() < static_cast<size_t>(nconnected))
        throw std::invalid_argument(short_text);
}

// Returns nbranches unchanged, so the check can sit inside a constructor's initialiser and run
// before the bank is built.
unsigned sx_polyphase_check_bank(unsigned nbranches, size_t ntaps, const std::string& who,
                                 const char* count_name)
{
    if (nbranches > sx_polyphase_max_branches)
        throw std::invalid_argument(who + ": " + count_name + " must be at most " +
                                    std::to_string(sx_polyphase_max_branches));
    sx_polyphase_check_coefficients(nbranches, ntaps, who, count_name);
    return nbranches;
}

void sx_polyphase_check_coefficients(unsigned nbranches, size_t ntaps, const std::string& who,
                                     const char* count_name)
{
    // Zero branches pass here without the coefficient count being computed; a count equal to the
    // maximum is still allowed.
    if (nbranches == 0 ||
        sx_polyphase_coefficients(ntaps, nbranches) <= sx_polyphase_max_coefficients)
        return;
    throw std::invalid_argument(
        who + ": taps must come to at most " + std::to_string(sx_polyphase_max_coefficients) +
        " coefficients over " + count_name + " = " + std::to_string(nbranches) + " branches");
}
