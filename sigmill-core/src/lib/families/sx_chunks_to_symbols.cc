/*
 * Maps each input item, taken as a symbol number, to a run of D values copied from a table,
 * separately for each input and output pair. The base class is given D as its interpolation
 * factor, and the constructor keeps its own copy of the table after checking that it divides into
 * whole symbols. work depends on both facts: it derives the input count from the output count and
 * range-checks every index before touching the table. The macro at the end builds the six type
 * combinations and their factories.
 */
#include "sx_chunks_to_symbols.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {
// Declared without a general body; each supported type pair supplies its own name, which also
// prefixes the table length error.
template <typename IN_T, typename OUT_T> const char* block_name();
template <> const char* block_name<uint8_t, sx_complex>()
{
    return "chunks_to_symbols_bc";
}
template <> const char* block_name<uint8_t, float>()
{
    return "chunks_to_symbols_bf";
}
template <> const char* block_name<int16_t, sx_complex>()
{
    return "chunks_to_symbols_sc";
}
template <> const char* block_name<int16_t, float>()
{
    return "chunks_to_symbols_sf";
}
template <> const char* block_name<int32_t, sx_complex>()
{
    return "chunks_to_symbols_ic";
}
template <> const char* block_name<int32_t, float>()
{
    return "chunks_to_symbols_if";
}
} // namespace

template <typename IN_T, typename OUT_T>
std::shared_ptr<sx_chunks_to_symbols<IN_T, OUT_T>>
sx_make_chunks_to_symbols(const std::vector<OUT_T>& symbol_table, int D)
{
    // The constructor is private and this function is its friend. The helper returns a base
    // pointer, so the result is cast back to the concrete block.
    return std::dynamic_pointer_cast<sx_chunks_to_symbols<IN_T, OUT_T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_chunks_to_symbols<IN_T, OUT_T>(symbol_table, D)));
}

template <typename IN_T, typename OUT_T>
sx_chunks_to_symbols<IN_T, OUT_T>::sx_chunks_to_symbols(const std::vector<OUT_T>& symbol_table,
                                                        int D)
    // A D below 1 becomes a factor of 0 or above the int range, which the
    // base refuses as an output multiple.
    : sx_sync_interpolator(
          block_name<IN_T, OUT_T>(), sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(IN_T)),
          sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(OUT_T)), static_cast<unsigned>(D)),
      d_D(D), d_symbol_table(symbol_table)
{
    // The base has already refused a D below 1, so this never divides by zero. Six entries pass
    // with D = 3 and throw with D = 4. An empty table passes too, and then every index is out of
    // range and yields zeros.
    if (d_symbol_table.size() % static_cast<size_t>(D) != 0)
        throw std::invalid_argument(std::string(block_name<IN_T, OUT_T>()) +
                                    ": symbol table length must be a multiple of D");
}

template <typename IN_T, typename OUT_T>
bool sx_chunks_to_symbols<IN_T, OUT_T>::check_topology(int ninputs, int noutputs)
{
    // Stream s is read from input s and written to output s, so unequal counts would leave a
    // stream without a partner.
    return ninputs == noutputs;
}

template <typename IN_T, typename OUT_T>
int sx_chunks_to_symbols<IN_T, OUT_T>::work(int noutput_items,
                                            std::vector<const void*>& input_items,
                                            std::vector<void*>& output_items)
{
    const size_t D = static_cast<size_t>(d_D);
    // Indices come from outside: only 0 <= v < nsymbols reads the table.
    const int64_t nsymbols = static_cast<int64_t>(d_symbol_table.size() / D);
    // The request counts output values, not symbols: with D = 3, a request for 12 reads 4 input
    // items.
    const int nin = noutput_items / d_D;
    const size_t nstreams = std::min(input_items.size(), output_items.size());

    for (size_t s = 0; s < nstreams; s++) {
        const IN_T* in = static_cast<const IN_T*>(input_items[s]);
        OUT_T* out = static_cast<OUT_T*>(output_items[s]);
        // Each input item moves out on by D, also when its index is out of range, so later symbols
        // keep their place.
        for (int i = 0; i < nin; i++, out += D) {
            const int64_t v = in[i]; // uint8_t reads unsigned, the others signed
            // With D = 2 and the table {1, 2, 3, 4} there are two symbols: v = 1 copies 3 and 4,
            // while v = 2 or v = -1 writes two zeros. The 64-bit signed v lets one test serve all
            // three input types.
            if (v >= 0 && v < nsymbols)
                std::memcpy(out, &d_symbol_table[static_cast<size_t>(v) * D], D * sizeof(OUT_T));
            else
                std::fill(out, out + D, OUT_T());
        }
    }
    // The output multiple makes noutput_items a multiple of D; only whole
    // symbols are written and reported either way.
    return nin * d_D;
}

// The template bodies live in this source file, so each type pair needs an explicit instantiation
// here before other sources can link to it.
#define SX_CHUNKS_TO_SYMBOLS_MEMBER(IN_T, OUT_T, name)                                             \
    template class sx_chunks_to_symbols<IN_T, OUT_T>;                                              \
    template std::shared_ptr<sx_chunks_to_symbols<IN_T, OUT_T>>                                    \
    sx_make_chunks_to_symbols<IN_T, OUT_T>(const std::vector<OUT_T>&, int);                        \
    sx_##name##_sptr sx_make_##name(const std::vector<OUT_T>& symbol_table, int D)                 \
    {                                                                                              \
        return sx_make_chunks_to_symbols<IN_T, OUT_T>(symbol_table, D);                            \
    }

SX_CHUNKS_TO_SYMBOLS_MEMBER(uint8_t, sx_complex, chunks_to_symbols_bc)
SX_CHUNKS_TO_SYMBOLS_MEMBER(uint8_t, float, chunks_to_symbols_bf)
SX_CHUNKS_TO_SYMBOLS_MEMBER(int16_t, sx_complex, chunks_to_symbols_sc)
SX_CHUNKS_TO_SYMBOLS_MEMBER(int16_t, float, chunks_to_symbols_sf)
SX_CHUNKS_TO_SYMBOLS_MEMBER(int32_t, sx_complex, chunks_to_symbols_ic)
SX_CHUNKS_TO_SYMBOLS_MEMBER(int32_t, float, chunks_to_symbols_if)
