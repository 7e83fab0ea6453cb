/*
 * A configurable block that checks what its caller hands it, then consumes and produces by
 * selectable rules. The constructor sets the history, output multiple and rate that the other
 * methods read back from the base. general_work verifies and reads each input and consumes from it
 * as d_consume_type says, then fills the outputs, and last returns a count chosen by
 * d_produce_type. That count is independent of what was written, so it can be smaller.
 */
#include "sx_test.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {
// Truncates toward zero into an int, saturating at the int limits (and
// giving 0 for NaN) so that extreme rates cannot overflow the conversion.
int truncate_to_int(double v)
{
    if (std::isnan(v))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined. In between, 2.9 gives 2 and -2.9 gives -2.
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}
} // namespace

sx_test_sptr sx_make_test(const std::string& name, int min_inputs, int max_inputs,
                          unsigned int sizeof_input_item, int min_outputs, int max_outputs,
                          unsigned int sizeof_output_item, unsigned int history,
                          unsigned int output_multiple, double relative_rate, bool fixed_rate,
                          sx_consume_type_t cons_type, sx_produce_type_t prod_type)
{
    return std::dynamic_pointer_cast<sx_test>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_test(name, min_inputs, max_inputs, sizeof_input_item, min_outputs, max_outputs,
                    sizeof_output_item, history, output_multiple, relative_rate, fixed_rate,
                    cons_type, prod_type)));
}

sx_test::sx_test(const std::string& name, int min_inputs, int max_inputs,
                 unsigned int sizeof_input_item, int min_outputs, int max_outputs,
                 unsigned int sizeof_output_item, unsigned int history,
                 unsigned int output_multiple, double relative_rate, bool fixed_rate,
                 sx_consume_type_t cons_type, sx_produce_type_t prod_type)
    : sx_block(
          name, sx_make_io_signature(min_inputs, max_inputs, static_cast<int>(sizeof_input_item)),
          sx_make_io_signature(min_outputs, max_outputs, static_cast<int>(sizeof_output_item))),
      d_sizeof_input_item(sizeof_input_item), d_sizeof_output_item(sizeof_output_item),
      d_check_topology(true), d_temp(0), d_consume_type(cons_type), d_min_consume(0),
      d_max_consume(0), d_produce_type(prod_type), d_max_produce(0)
{
    set_history(history);
    // Capped before the cast so that a large unsigned value can't turn negative.
    set_output_multiple(static_cast<int>(std::min<unsigned int>(output_multiple, INT_MAX)));
    set_relative_rate(relative_rate);
    // forecast and fixed_rate_ninput_to_noutput divide by the rate (the base
    // has refused NaN and infinite rates already).
    if (!(relative_rate > 0.0 && std::isfinite(relative_rate)))
        throw std::invalid_argument("sx_test: relative rate must be above 0");
    set_fixed_rate(fixed_rate);
}

void sx_test::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // At rate 2, 100 outputs and a history of 1 give 50 + 1 = 51 items, asked of every input
    // alike.
    const int per_output = truncate_to_int(double(noutput_items) / relative_rate());
    // Summed in the wider type, as history plus an int can exceed the int range; the result is
    // then clamped.
    const long long need = static_cast<long long>(history()) + per_output;
    const int required = static_cast<int>(std::min<long long>(need, INT_MAX));
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), required);
}

bool sx_test::check_topology(int, int)
{
    // The connection counts play no part; the flag starts out true.
    return d_check_topology;
}

int sx_test::fixed_rate_ninput_to_noutput(int ninput)
{
    return truncate_to_int(double(ninput) / relative_rate());
}

int sx_test::fixed_rate_noutput_to_ninput(int noutput)
{
    return truncate_to_int(double(noutput) * relative_rate());
}

int sx_test::general_work(int noutput_items, std::vector<int>& ninput_items,
                          std::vector<const void*>& input_items, std::vector<void*>& output_items)
{
    // Widened before the addition so that the sum can't overflow a narrower type.
    const long long needed = static_cast<long long>(noutput_items) + history();
    for (unsigned i = 0; i < input_items.size(); i++) {
        // A shortfall ends the call by exception, after consume has already run for any earlier
        // inputs.
        if (ninput_items[i] < needed) {
            std::cerr << "ERROR: ninput_items[" << i << "] < noutput_items+history()" << std::endl;
            std::cerr << "ninput_items[" << i << "] = " << ninput_items[i] << std::endl;
            std::cerr << "noutput_items+history() = " << needed << std::endl;
            std::cerr << "noutput_items = " << noutput_items << std::endl;
            std::cerr << "history() = " << history() << std::endl;
            throw std::runtime_error("sx_test");
        }

        // Touch every byte offered, so that a buffer shorter than promised
        // shows up (under a memory checker, or as a fault).
        const volatile char* in = static_cast<const char*>(input_items[i]);
        const size_t nbytes = size_t(ninput_items[i]) * d_sizeof_input_item;
        // The volatile access keeps the compiler from dropping these reads, though each one
        // overwrites d_temp.
        for (size_t b = 0; b < nbytes; b++)
            d_temp = in[b];

        int count;
        // A count of noutput_items needs no cap against the supply, because the test above has
        // shown that this input holds at least that many.
        switch (d_consume_type) {
        case TAKE_REQUESTED_CAPPED:
            count = std::min(noutput_items, d_max_consume);
            break;
        case TAKE_REQUESTED_AT_LEAST:
            // The minimum may exceed the supply, hence the outer cap: 10 requested, at least 20
            // wanted and 15 available give 15.
            count = std::min(ninput_items[i], std::max(noutput_items, d_min_consume));
            break;
        case TAKE_AVAILABLE:
            count = ninput_items[i];
            break;
        case TAKE_AVAILABLE_CAPPED:
            count = std::min(ninput_items[i], d_max_consume);
            break;
        case TAKE_NONE:
            count = 0;
            break;
        case TAKE_ONE:
            count = 1;
            break;
        case TAKE_NEGATIVE:
            // An impossible amount, passed to consume unchanged.
            count = -1;
            break;
        case TAKE_REQUESTED:
        default:
            count = noutput_items;
            break;
        }
        consume(static_cast<int>(i), count);
    }

    if (noutput_items > 0) {
        // Zeroed first, so that outputs without a matching input, or with a different item size,
        // have defined contents.
        for (void* out : output_items)
            std::memset(out, 0, size_t(noutput_items) * d_sizeof_output_item);
        // Equal item sizes let input j go straight to output j; the earlier check guarantees that
        // noutput_items items can be read.
        if (d_sizeof_input_item == d_sizeof_output_item) {
            const size_t ncopy = std::min(input_items.size(), output_items.size());
            for (size_t j = 0; j < ncopy; j++)
                std::memcpy(output_items[j], input_items[j],
                            size_t(noutput_items) * d_sizeof_output_item);
        }
    }

    // Whatever is returned here, the outputs have already been filled for noutput_items items.
    switch (d_produce_type) {
    case GIVE_CAPPED:
        return std::min(d_max_produce, noutput_items);
    case GIVE_NONE:
        return 0;
    case GIVE_ONE:
        // One is reported even when noutput_items is 0.
        return 1;
    case GIVE_FINISHED:
        return SX_WORK_FINISHED;
    case GIVE_REQUESTED:
    default:
        return noutput_items;
    }
}
