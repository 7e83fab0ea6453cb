/*
 * Decodes two joined trellis codes as a stream block, handing whole blocks of d_K steps to the
 * pccc or sccc routines. The constructor settles d_D, the items read per step; forecast, the input
 * offsets in general_work and the final consume call all multiply by it and must stay in
 * agreement. Template parameters pick the routine at compile time, and scaling is the one setting
 * that can change after construction. The macros at the end instantiate the classes and define the
 * factories that return them as shared pointers.
 */
#include "trellis_concatenated_decoder.h"

#include "trellis_checks.h"

#include <sx_io_signature.h>

#include <string>

namespace {
// Metrics per step of the code.
int metrics_per_step(trellis_concatenation C, const fsm& FSM1, const fsm& FSM2)
{
    // In parallel, a metric belongs to a pair of outputs, one from each machine, so O1 = 4 and O2
    // = 8 give 32. In series only FSM2's output is observed, so the same machines give 8.
    return C == trellis_concatenation::parallel ? FSM1.O() * FSM2.O() : FSM2.O();
}
} // namespace

// A plain decoder ignores the D argument and stores the metric count in d_D instead, which lets
// both kinds share the rest of the code. d_fn starts as null and is looked up in the body, so the
// base's setters run before that lookup can throw.
template <trellis_concatenation C, bool COMBINED, typename Ti, typename To>
trellis_concatenated_decoder<C, COMBINED, Ti, To>::trellis_concatenated_decoder(
    const char* name, const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,
    const interleaver& INTERLEAVER, int K, int repetitions, trellis_siso_type_t SISO_TYPE, int D,
    const std::vector<Ti>& TABLE, trellis_metric_type_t TYPE, float scaling)
    : sx_block(name, sx_make_io_signature(1, 1, sizeof(Ti)),
               sx_make_io_signature(1, 1, sizeof(To))),
      d_FSM1(FSM1), d_ST10(ST10), d_ST1K(ST1K), d_FSM2(FSM2), d_ST20(ST20), d_ST2K(ST2K),
      d_INTERLEAVER(INTERLEAVER), d_K(K), d_repetitions(repetitions), d_SISO_TYPE(SISO_TYPE),
      d_D(COMBINED ? D : metrics_per_step(C, FSM1, FSM2)), d_TABLE(TABLE), d_TYPE(TYPE),
      d_scaling(scaling), d_fn(nullptr)
{
    // A count of 0 gives no rate; the checks below refuse it by name.
    const double per_output = COMBINED || C == trellis_concatenation::serial
                                  ? static_cast<double>(d_D)
                                  : static_cast<double>(FSM1.O()) * static_cast<double>(FSM2.O());
    // The rate is outputs per input item, so 16 items per step give 1/16. The test keeps a zero
    // count from turning into an infinite rate.
    if (per_output != 0)
        set_relative_rate(1.0 / per_output);
    // general_work divides by d_K and reports all of noutput_items as produced, which is right
    // only when it is offered whole blocks.
    set_output_multiple(K);
    d_fn = trellis_siso_function(SISO_TYPE);
    // The sizes are tested before the states, which are compared with S, and before the counts are
    // multiplied for the table check.
    trellis_detail::check_machine(d_FSM1, name);
    trellis_detail::check_machine(d_FSM2, name);
    // Only the upper end is refused: with S = 4, states 3 and -1 pass and 4 throws.
    trellis_detail::check_decoder_state(d_FSM1, ST10, name);
    trellis_detail::check_decoder_state(d_FSM1, ST1K, name);
    trellis_detail::check_decoder_state(d_FSM2, ST20, name);
    trellis_detail::check_decoder_state(d_FSM2, ST2K, name);
    const std::string n = name;
    // The interleaver is applied to one block at a time, so it has to cover exactly K steps.
    if (INTERLEAVER.K() != K)
        throw std::invalid_argument(n + ": interleaver length differs from K");
    if (repetitions < 1)
        throw std::invalid_argument(n + ": repetitions must be at least 1");
    // FSM1's outputs are FSM2's inputs. O1 = 4 with I2 = 8 passes, since FSM2 may have inputs that
    // are not used; the reverse throws.
    if (C == trellis_concatenation::serial && FSM1.O() > FSM2.I())
        throw std::invalid_argument(n + ": FSM1 outputs exceed FSM2 inputs (O1 > I2)");
    // This is stricter than the parallel encoder, which accepts unequal machines and limits
    // symbols to the smaller input count.
    if (C == trellis_concatenation::parallel && FSM1.I() != FSM2.I())
        throw std::invalid_argument(n + ": both machines must take the same inputs");
    // The table has D entries for each metric: with O1 = O2 = 4 and D = 2 that is 32 in parallel
    // and 8 in series. A plain decoder has no table to test.
    if (COMBINED)
        trellis_detail::check_table(d_TABLE, metrics_per_step(C, FSM1, FSM2), D, name);
}

template <trellis_concatenation C, bool COMBINED, typename Ti, typename To>
void trellis_concatenated_decoder<C, COMBINED, Ti, To>::forecast(
    int noutput_items, std::vector<int>& ninput_items_required)
{
    // With d_D = 16, a request for 100 outputs needs 1600 input items.
    ninput_items_required[0] = noutput_items * d_D;
}

// The count of available input is left unread; the method relies on having the amount forecast
// asked for.
template <trellis_concatenation C, bool COMBINED, typename Ti, typename To>
int trellis_concatenated_decoder<C, COMBINED, Ti, To>::general_work(
    int noutput_items, std::vector<int>&, std::vector<const void*>& input_items,
    std::vector<void*>& output_items)
{
    const Ti* in = static_cast<const Ti*>(input_items[0]);
    To* out = static_cast<To*>(output_items[0]);
    const int nblocks = noutput_items / d_K;
    for (int b = 0; b < nblocks; b++) {
        // The cast makes the offsets size_t products, so they do not overflow int. With d_K = 4
        // and d_D = 8, block 1 starts at input item 32 and output item 4.
        const Ti* bin = in + static_cast<size_t>(b) * d_K * d_D;
        To* bout = out + static_cast<size_t>(b) * d_K;
        // The branches not taken are discarded at compile time, so a class with complex input
        // never has to compile the calls that take float metrics.
        if constexpr (COMBINED) {
            // Relaxed order is enough because the value stands alone and publishes no other data.
            const float scaling = d_scaling.load(std::memory_order_relaxed);
            if constexpr (C == trellis_concatenation::parallel)
                pccc_decoder_combined(d_FSM1, d_ST10, d_ST1K, d_FSM2, d_ST20, d_ST2K, d_INTERLEAVER,
                                      d_K, d_repetitions, d_fn, d_D, d_TABLE, d_TYPE, scaling, bin,
                                      bout);
            else
                sccc_decoder_combined(d_FSM1, d_ST10, d_ST1K, d_FSM2, d_ST20, d_ST2K, d_INTERLEAVER,
                                      d_K, d_repetitions, d_fn, d_D, d_TABLE, d_TYPE, scaling, bin,
                                      bout);
        } else if constexpr (C == trellis_concatenation::parallel) {
            // The input already holds metrics here, so neither table, metric type nor scaling is
            // passed.
            pccc_decoder(d_FSM1, d_ST10, d_ST1K, d_FSM2, d_ST20, d_ST2K, d_INTERLEAVER, d_K,
                         d_repetitions, d_fn, bin, bout);
        } else {
            sccc_decoder(d_FSM1, d_ST10, d_ST1K, d_FSM2, d_ST20, d_ST2K, d_INTERLEAVER, d_K,
                         d_repetitions, d_fn, bin, bout);
        }
    }
    // Same product as in forecast; a different amount would shift the next call off a step
    // boundary.
    consume_each(noutput_items * d_D);
    return noutput_items;
}

using trellis_detail::made;

// Instantiates a plain decoder and defines its factory. The last four arguments only fill the
// shared constructor's list: D is replaced by the metric count, and the table, type and scaling do
// not enter the decoding.
#define TRELLIS_DECODER_MEMBER(kind, C, suffix, To)                                                \
    template class trellis_concatenated_decoder<trellis_concatenation::C, false, float, To>;       \
    trellis_##kind##_decoder_##suffix##_sptr trellis_make_##kind##_decoder_##suffix(               \
        const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,                  \
        const interleaver& INTERLEAVER, int K, int repetitions, trellis_siso_type_t SISO_TYPE)     \
    {                                                                                              \
        return made(new trellis_##kind##_decoder_##suffix(                                         \
            #kind "_decoder_" #suffix, FSM1, ST10, ST1K, FSM2, ST20, ST2K, INTERLEAVER, K,         \
            repetitions, SISO_TYPE, 0, {}, TRELLIS_METRIC_EUCLIDEAN, 1.f));                        \
    }
// The combined form passes the caller's D, table, metric type and scaling through. For pccc and cb
// the block is named pccc_decoder_combined_cb.
#define TRELLIS_DECODER_COMBINED_MEMBER(kind, C, suffix, Ti, To)                                   \
    template class trellis_concatenated_decoder<trellis_concatenation::C, true, Ti, To>;           \
    trellis_##kind##_decoder_combined_##suffix##_sptr                                              \
        trellis_make_##kind##_decoder_combined_##suffix(                                           \
            const fsm& FSM1, int ST10, int ST1K, const fsm& FSM2, int ST20, int ST2K,              \
            const interleaver& INTERLEAVER, int K, int repetitions, trellis_siso_type_t SISO_TYPE, \
            int D, const std::vector<Ti>& TABLE, trellis_metric_type_t TYPE, float scaling)        \
    {                                                                                              \
        return made(new trellis_##kind##_decoder_combined_##suffix(                                \
            #kind "_decoder_combined_" #suffix, FSM1, ST10, ST1K, FSM2, ST20, ST2K, INTERLEAVER,   \
            K, repetitions, SISO_TYPE, D, TABLE, TYPE, scaling));                                  \
    }

// The template bodies are in this source file, so other sources can link only to the combinations
// listed here. Keep the list equal to the declarations in the header.
TRELLIS_DECODER_MEMBER(pccc, parallel, b, uint8_t)
TRELLIS_DECODER_MEMBER(pccc, parallel, s, int16_t)
TRELLIS_DECODER_MEMBER(pccc, parallel, i, int32_t)
TRELLIS_DECODER_MEMBER(sccc, serial, b, uint8_t)
TRELLIS_DECODER_MEMBER(sccc, serial, s, int16_t)
TRELLIS_DECODER_MEMBER(sccc, serial, i, int32_t)
TRELLIS_DECODER_COMBINED_MEMBER(pccc, parallel, cb, sx_complex, uint8_t)
TRELLIS_DECODER_COMBINED_MEMBER(pccc, parallel, cs, sx_complex, int16_t)
TRELLIS_DECODER_COMBINED_MEMBER(pccc, parallel, fb, float, uint8_t)
TRELLIS_DECODER_COMBINED_MEMBER(pccc, parallel, fs, float, int16_t)
TRELLIS_DECODER_COMBINED_MEMBER(sccc, serial, ci, sx_complex, int32_t)
TRELLIS_DECODER_COMBINED_MEMBER(sccc, serial, fi, float, int32_t)
