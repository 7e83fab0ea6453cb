/*
 * Copies whole groups of items from input to output in the order TABLE gives, one block of K
 * groups at a time. The constructor sets the output multiple to one block and checks every table
 * entry, and work relies on both: it handles no partial block and indexes without further checks.
 */
#include "trellis_permutation.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <climits>
#include <cstring>
#include <stdexcept>

trellis_permutation_sptr trellis_make_permutation(int K, const std::vector<int>& TABLE,
                                                  int GROUP_SIZE, unsigned int SYMBOL_BYTES)
{
    return std::dynamic_pointer_cast<trellis_permutation>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new trellis_permutation(K, TABLE, GROUP_SIZE, SYMBOL_BYTES)));
}

trellis_permutation::trellis_permutation(int K, const std::vector<int>& TABLE, int GROUP_SIZE,
                                         unsigned int SYMBOL_BYTES)
    : sx_sync_block("permutation",
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(SYMBOL_BYTES)),
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, static_cast<int>(SYMBOL_BYTES))),
      d_K(K), d_TABLE(TABLE), d_GROUP_SIZE(GROUP_SIZE), d_SYMBOL_BYTES(SYMBOL_BYTES)
{
    // Multiplied in 64 bits, since K = 70000 with GROUP_SIZE = 70000 gives 4900000000, more than
    // an int holds. Such a block is passed on as 0, which set_output_multiple refuses.
    const long long block = static_cast<long long>(K) * GROUP_SIZE;
    set_output_multiple(block > INT_MAX ? 0 : static_cast<int>(block));
    if (TABLE.size() != static_cast<size_t>(K))
        throw std::invalid_argument("trellis_permutation: TABLE must hold K entries");
    for (int t : TABLE)
        if (t < 0 || t >= K)
            throw std::invalid_argument("trellis_permutation: TABLE entry out of range");
}

bool trellis_permutation::check_topology(int ninputs, int noutputs)
{
    return ninputs == noutputs;
}

int trellis_permutation::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    const size_t group = static_cast<size_t>(d_GROUP_SIZE) * d_SYMBOL_BYTES;
    const int ngroups = noutput_items / d_GROUP_SIZE;
    for (size_t k = 0; k < input_items.size() && k < output_items.size(); k++) {
        const char* in = static_cast<const char*>(input_items[k]);
        char* out = static_cast<char*>(output_items[k]);
        for (int j = 0; j < ngroups; j++) {
            // The first term is the start of the block, the second the place within it. With K = 4
            // and TABLE = {2, 0, 3, 1}, output group 4 takes input group 4 + 2 = 6.
            const size_t from = static_cast<size_t>(d_K) * (j / d_K) + d_TABLE[j % d_K];
            std::memcpy(out + j * group, in + from * group, group);
        }
    }
    return noutput_items;
}
