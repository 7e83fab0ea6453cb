/*
 * Computes posteriors for blocks of K trellis steps, reading a pair of inputs for each output.
 * COMBINED decides at compile time whether the second input holds output priors or raw
 * observations. The constructor, forecast and general_work all take their item counts from width()
 * and second(), so the rate, the requests, the pointer steps and the consumption agree.
 * general_work changes no member, and every block starts again from the same S0 and SK.
 */
#include "trellis_siso.h"

#include "trellis_checks.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <stdexcept>

template <bool COMBINED>
trellis_siso<COMBINED>::trellis_siso(const char* name, const fsm& FSM, int K, int S0, int SK,
                                     bool POSTI, bool POSTO, trellis_siso_type_t SISO_TYPE, int D,
                                     const std::vector<float>& TABLE, trellis_metric_type_t TYPE)
    : sx_block(name, sx_make_io_signature(1, SX_IO_UNBOUNDED, 4),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, 4)),
      d_FSM(FSM), d_K(K), d_S0(S0), d_SK(SK), d_POSTI(POSTI), d_POSTO(POSTO),
      d_SISO_TYPE(SISO_TYPE), d_D(D), d_TABLE(TABLE), d_TYPE(TYPE), d_fn(nullptr)
{
    // With I = 2, O = 4 and both flags set, m is 6, so K = 100 gives an output multiple of 600 and
    // each call covers whole blocks.
    const int m = width();
    set_output_multiple(K * m);
    // An empty machine gives no rate; check_machine refuses it by name.
    const int per_input = std::max(d_FSM.I(), second());
    // One rate has to stand for two inputs of different width, so the wider one counts: m = 6 over
    // max(2, 4) gives 1.5.
    if (per_input != 0)
        set_relative_rate(static_cast<double>(m) / per_input);
    // Looked up once here, so the blocks reuse d_fn without testing SISO_TYPE again.
    d_fn = trellis_siso_function(SISO_TYPE);
    trellis_detail::check_machine(d_FSM, name);
    trellis_detail::check_decoder_state(d_FSM, S0, name);
    trellis_detail::check_decoder_state(d_FSM, SK, name);
    // Skipped for the plain form, whose factory passes D = 0 and an empty table.
    if (COMBINED)
        trellis_detail::check_table(d_TABLE, d_FSM.O(), D, name);
}

// With I = 2 and O = 4 the result is 2 for POSTI alone, 4 for POSTO alone and 6 for both. Throwing
// when both are false keeps a zero width out of the divisions below.
template <bool COMBINED> int trellis_siso<COMBINED>::width() const
{
    if (!d_POSTI && !d_POSTO)
        throw std::runtime_error("Not both POSTI and POSTO can be false.");
    return (d_POSTI ? d_FSM.I() : 0) + (d_POSTO ? d_FSM.O() : 0);
}

template <bool COMBINED> bool trellis_siso<COMBINED>::check_topology(int ninputs, int noutputs)
{
    return ninputs == 2 * noutputs;
}

template <bool COMBINED>
void trellis_siso<COMBINED>::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // In the plain form with I = 2, O = 4 and both flags set, 600 output items are 100 steps,
    // which need 200 items on the even input and 400 on the odd one.
    const int steps = noutput_items / width();
    for (size_t j = 0; j + 1 < ninput_items_required.size(); j += 2) {
        ninput_items_required[j] = d_FSM.I() * steps;
        ninput_items_required[j + 1] = second() * steps;
    }
}

template <bool COMBINED>
int trellis_siso<COMBINED>::general_work(int noutput_items, std::vector<int>&,
                                         std::vector<const void*>& input_items,
                                         std::vector<void*>& output_items)
{
    const int m = width();
    const int nblocks = noutput_items / (d_K * m);
    const fsm& f = d_FSM;
    const int I = f.I(), W = second();
    for (size_t n = 0; n < output_items.size() && 2 * n + 1 < input_items.size(); n++) {
        const float* pi = static_cast<const float*>(input_items[2 * n]);
        const float* second_in = static_cast<const float*>(input_items[2 * n + 1]);
        float* out = static_cast<float*>(output_items[n]);
        for (int b = 0; b < nblocks; b++) {
            // The cast comes first so that the whole offset is computed in size_t; in a long call
            // the product could pass the range of int.
            const float* bpi = pi + static_cast<size_t>(b) * d_K * I;
            const float* bsec = second_in + static_cast<size_t>(b) * d_K * W;
            float* bout = out + static_cast<size_t>(b) * d_K * m;
            if constexpr (COMBINED)
                siso_algorithm_combined(f.I(), f.S(), f.O(), f.NS(), f.OS(), f.PS(), f.PI(), d_K,
                                        d_S0, d_SK, d_POSTI, d_POSTO, d_fn, d_D, d_TABLE, d_TYPE,
                                        bpi, bsec, bout);
            else
                siso_algorithm(f.I(), f.S(), f.O(), f.NS(), f.OS(), f.PS(), f.PI(), d_K, d_S0, d_SK,
                               d_POSTI, d_POSTO, d_fn, bpi, bsec, bout);
        }
    }
    // The two inputs of a pair advance by different amounts, so each is consumed by itself.
    // Multiplying before dividing matters: 600 * 2 / 6 is 200, while 2 / 6 first would give 0. The
    // division is exact because noutput_items is a multiple of K * m.
    for (size_t j = 0; j + 1 < input_items.size(); j += 2) {
        consume(static_cast<int>(j), noutput_items * I / m);
        consume(static_cast<int>(j + 1), noutput_items * W / m);
    }
    return noutput_items;
}

template class trellis_siso<false>;
template class trellis_siso<true>;

// The last three arguments only fill the shared constructor. The plain form reads O items per step
// through second() and passes neither D, TABLE nor TYPE to its algorithm, so D() returns 0 on
// these blocks.
trellis_siso_f_sptr trellis_make_siso_f(const fsm& FSM, int K, int S0, int SK, bool POSTI,
                                        bool POSTO, trellis_siso_type_t SISO_TYPE)
{
    return std::dynamic_pointer_cast<trellis_siso_f>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new trellis_siso_f(
            "siso_f", FSM, K, S0, SK, POSTI, POSTO, SISO_TYPE, 0, {}, TRELLIS_METRIC_EUCLIDEAN)));
}

trellis_siso_combined_f_sptr trellis_make_siso_combined_f(const fsm& FSM, int K, int S0, int SK,
                                                          bool POSTI, bool POSTO,
                                                          trellis_siso_type_t SISO_TYPE, int D,
                                                          const std::vector<float>& TABLE,
                                                          trellis_metric_type_t TYPE)
{
    return std::dynamic_pointer_cast<trellis_siso_combined_f>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new trellis_siso_combined_f(
            "siso_combined_f", FSM, K, S0, SK, POSTI, POSTO, SISO_TYPE, D, TABLE, TYPE)));
}
