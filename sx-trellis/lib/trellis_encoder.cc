/*
 * Runs a state machine over streams of symbols, turning each symbol into the output of the
 * transition it causes. The constructor checks the initial state and work checks each symbol, so
 * that both parts of a table index have been tested. The state in d_ST is kept from one call of
 * work to the next, so a single stream gives the same output however it is divided among calls.
 * The macro at the end provides the supported pairs of item types.
 */
#include "trellis_encoder.h"

#include "trellis_checks.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

namespace {
// Only the six pairs specialized below have a name; another pair would fail at link time.
template <typename IN_T, typename OUT_T> const char* block_name();
template <> const char* block_name<uint8_t, uint8_t>()
{
    return "encoder_bb";
}
template <> const char* block_name<uint8_t, int16_t>()
{
    return "encoder_bs";
}
template <> const char* block_name<uint8_t, int32_t>()
{
    return "encoder_bi";
}
template <> const char* block_name<int16_t, int16_t>()
{
    return "encoder_ss";
}
template <> const char* block_name<int16_t, int32_t>()
{
    return "encoder_si";
}
template <> const char* block_name<int32_t, int32_t>()
{
    return "encoder_ii";
}
} // namespace

// The object gets its first shared pointer from fetch_initial_sptr, and the cast restores the
// encoder's own type.
template <typename IN_T, typename OUT_T>
std::shared_ptr<trellis_encoder<IN_T, OUT_T>> trellis_make_encoder(const fsm& FSM, int ST)
{
    return std::dynamic_pointer_cast<trellis_encoder<IN_T, OUT_T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new trellis_encoder<IN_T, OUT_T>(FSM, ST)));
}

template <typename IN_T, typename OUT_T>
trellis_encoder<IN_T, OUT_T>::trellis_encoder(const fsm& FSM, int ST)
    : sx_sync_block(block_name<IN_T, OUT_T>(),
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(IN_T)),
                    sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(OUT_T))),
      d_FSM(FSM), d_ST(ST)
{
    // The first symbol is looked up in this state's row, so the state must be from 0 to S - 1.
    trellis_detail::check_state(d_FSM, ST, block_name<IN_T, OUT_T>());
}

template <typename IN_T, typename OUT_T>
bool trellis_encoder<IN_T, OUT_T>::check_topology(int ninputs, int noutputs)
{
    // Each input stream is encoded to the output with the same index.
    return ninputs == noutputs;
}

template <typename IN_T, typename OUT_T>
int trellis_encoder<IN_T, OUT_T>::work(int noutput_items, std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    const int I = d_FSM.I();
    const int* NS = d_FSM.NS().data();
    const int* OS = d_FSM.OS().data();
    // The work is done on a local copy, so d_ST keeps its old value if a bad symbol throws midway.
    int st = d_ST;
    for (size_t k = 0; k < input_items.size() && k < output_items.size(); k++) {
        const IN_T* in = static_cast<const IN_T*>(input_items[k]);
        OUT_T* out = static_cast<OUT_T*>(output_items[k]);
        st = d_ST;
        for (int j = 0; j < noutput_items; j++) {
            const int t = st * I + trellis_detail::input_symbol(in[j], I);
            out[j] = static_cast<OUT_T>(OS[t]);
            st = NS[t];
        }
    }
    d_ST = st;
    return noutput_items;
}

// Instantiates the class and the generic factory, so other sources can link to both, and adds a
// factory with a plain name such as trellis_make_encoder_bs.
#define TRELLIS_ENCODER_MEMBER(IN_T, OUT_T, suffix)                                                \
    template class trellis_encoder<IN_T, OUT_T>;                                                   \
    template std::shared_ptr<trellis_encoder<IN_T, OUT_T>> trellis_make_encoder<IN_T, OUT_T>(      \
        const fsm&, int);                                                                          \
    trellis_encoder_##suffix##_sptr trellis_make_encoder_##suffix(const fsm& FSM, int ST)          \
    {                                                                                              \
        return trellis_make_encoder<IN_T, OUT_T>(FSM, ST);                                         \
    }

TRELLIS_ENCODER_MEMBER(uint8_t, uint8_t, bb)
TRELLIS_ENCODER_MEMBER(uint8_t, int16_t, bs)
TRELLIS_ENCODER_MEMBER(uint8_t, int32_t, bi)
TRELLIS_ENCODER_MEMBER(int16_t, int16_t, ss)
TRELLIS_ENCODER_MEMBER(int16_t, int32_t, si)
TRELLIS_ENCODER_MEMBER(int32_t, int32_t, ii)
