/*
 * Decodes each stream in blocks of K steps and writes one symbol per step. Plain decoders pass
 * their float input on as ready metrics, while combined ones also pass the table and metric kind
 * needed to form metrics from samples. Both share one path because d_D holds the items read per
 * step in either case; forecast, the block offsets and the consumption all use it. A table given
 * to set_TABLE waits in d_pending until general_work takes it at the start of a call.
 */
#include "trellis_viterbi.h"

#include "trellis_checks.h"

#include <sx_io_signature.h>

// The plain form ignores the D argument and uses the machine's O instead, so a machine with O = 4
// gets a relative rate of 1/4.
template <bool COMBINED, typename Ti, typename To>
trellis_viterbi_decoder<COMBINED, Ti, To>::trellis_viterbi_decoder(const char* name, const fsm& FSM,
                                                                   int K, int S0, int SK, int D,
                                                                   const std::vector<Ti>& TABLE,
                                                                   trellis_metric_type_t TYPE)
    : sx_block(name, sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(Ti)),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(To))),
      d_FSM(FSM), d_K(K), d_S0(S0), d_SK(SK), d_D(COMBINED ? D : FSM.O()), d_TABLE(TABLE),
      d_TYPE(TYPE)
{
    // D = 0 gives no rate; the checks below refuse it by name.
    if (d_D != 0)
        set_relative_rate(1.0 / static_cast<double>(d_D));
    // Makes each call cover whole blocks, since a block of K steps yields K symbols and can't be
    // decoded in parts.
    set_output_multiple(K);
    // The machine is checked first because the state and table checks that follow depend on its S
    // and O.
    trellis_detail::check_machine(d_FSM, name);
    trellis_detail::check_decoder_state(d_FSM, S0, name);
    trellis_detail::check_decoder_state(d_FSM, SK, name);
    if (COMBINED)
        trellis_detail::check_table(d_TABLE, d_FSM.O(), d_D, name);
    // Seeds d_pending, which TABLE() reads, so the getter returns the constructor's table before
    // any set_TABLE.
    d_pending.set(d_TABLE);
    d_pending.take(d_TABLE);
}

template <bool COMBINED, typename Ti, typename To>
void trellis_viterbi_decoder<COMBINED, Ti, To>::set_TABLE(const std::vector<Ti>& table)
{
    // Runs before set, so a table of the wrong size never becomes pending. d_TABLE isn't touched
    // here, as a call of general_work may be decoding with it.
    trellis_detail::check_table(table, d_FSM.O(), d_D, "set_TABLE");
    d_pending.set(table);
}

template <bool COMBINED, typename Ti, typename To>
bool trellis_viterbi_decoder<COMBINED, Ti, To>::check_topology(int ninputs, int noutputs)
{
    return ninputs == noutputs;
}

template <bool COMBINED, typename Ti, typename To>
void trellis_viterbi_decoder<COMBINED, Ti, To>::forecast(int noutput_items,
                                                         std::vector<int>& ninput_items_required)
{
    // Each decoded symbol takes d_D items: 100 symbols at D = 2 need 200 samples on every input.
    // general_work consumes the same amount.
    for (int& n : ninput_items_required)
        n = noutput_items * d_D;
}

template <bool COMBINED, typename Ti, typename To>
int trellis_viterbi_decoder<COMBINED, Ti, To>::general_work(int noutput_items, std::vector<int>&,
                                                            std::vector<const void*>& input_items,
                                                            std::vector<void*>& output_items)
{
    d_pending.take(d_TABLE); // one table for the whole call
    const fsm& f = d_FSM;
    // Leaves no remainder, because the output multiple is K.
    const int nblocks = noutput_items / d_K;
    for (size_t m = 0; m < input_items.size() && m < output_items.size(); m++) {
        const Ti* in = static_cast<const Ti*>(input_items[m]);
        To* out = static_cast<To*>(output_items[m]);
        for (int n = 0; n < nblocks; n++) {
            // Input and output advance at different paces: with K = 100 and D = 2, block 3 starts
            // at input item 600 and output item 300. The cast keeps the product out of int.
            const Ti* bin = in + static_cast<size_t>(n) * d_K * d_D;
            To* bout = out + static_cast<size_t>(n) * d_K;
            // Every block is given the same d_S0 and d_SK, so no end state passes from one block
            // to the next.
            if constexpr (COMBINED)
                viterbi_algorithm_combined(f.I(), f.S(), f.O(), f.NS(), f.OS(), f.PS(), f.PI(), d_K,
                                           d_S0, d_SK, d_D, d_TABLE, d_TYPE, bin, bout);
            else
                viterbi_algorithm(f.I(), f.S(), f.O(), f.NS(), f.OS(), f.PS(), f.PI(), d_K, d_S0,
                                  d_SK, bin, bout);
        }
    }
    // Stands outside the stream loop because it advances all inputs at once; inside it, the inputs
    // would move on once per stream.
    consume_each(noutput_items * d_D);
    return noutput_items;
}

using trellis_detail::made;

// Builds the type, factory and block name from the suffix, so b gives trellis_make_viterbi_b and
// "viterbi_b". The 0 and {} stand for D and TABLE, which plain decoding doesn't use.
#define TRELLIS_VITERBI_MEMBER(suffix, To)                                                         \
    template class trellis_viterbi_decoder<false, float, To>;                                      \
    trellis_viterbi_##suffix##_sptr trellis_make_viterbi_##suffix(const fsm& FSM, int K, int S0,   \
                                                                  int SK)                          \
    {                                                                                              \
        return made(new trellis_viterbi_##suffix("viterbi_" #suffix, FSM, K, S0, SK, 0, {},        \
                                                 TRELLIS_METRIC_EUCLIDEAN));                       \
    }
// The suffix names the sample type and then the output type, and must agree with the header's
// list, where the matching typedef is declared.
#define TRELLIS_VITERBI_COMBINED_MEMBER(suffix, Ti, To)                                            \
    template class trellis_viterbi_decoder<true, Ti, To>;                                          \
    trellis_viterbi_combined_##suffix##_sptr trellis_make_viterbi_combined_##suffix(               \
        const fsm& FSM, int K, int S0, int SK, int D, const std::vector<Ti>& TABLE,                \
        trellis_metric_type_t TYPE)                                                                \
    {                                                                                              \
        return made(new trellis_viterbi_combined_##suffix("viterbi_combined_" #suffix, FSM, K, S0, \
                                                          SK, D, TABLE, TYPE));                    \
    }

TRELLIS_VITERBI_MEMBER(b, uint8_t)
TRELLIS_VITERBI_MEMBER(s, int16_t)
TRELLIS_VITERBI_MEMBER(i, int32_t)
TRELLIS_VITERBI_COMBINED_MEMBER(cb, sx_complex, uint8_t)
TRELLIS_VITERBI_COMBINED_MEMBER(cs, sx_complex, int16_t)
TRELLIS_VITERBI_COMBINED_MEMBER(ci, sx_complex, int32_t)
TRELLIS_VITERBI_COMBINED_MEMBER(fb, float, uint8_t)
TRELLIS_VITERBI_COMBINED_MEMBER(fs, float, int16_t)
TRELLIS_VITERBI_COMBINED_MEMBER(fi, float, int32_t)
TRELLIS_VITERBI_COMBINED_MEMBER(ib, int32_t, uint8_t)
TRELLIS_VITERBI_COMBINED_MEMBER(is, int32_t, int16_t)
TRELLIS_VITERBI_COMBINED_MEMBER(ii, int32_t, int32_t)
TRELLIS_VITERBI_COMBINED_MEMBER(sb, int16_t, uint8_t)
TRELLIS_VITERBI_COMBINED_MEMBER(ss, int16_t, int16_t)
TRELLIS_VITERBI_COMBINED_MEMBER(si, int16_t, int32_t)
