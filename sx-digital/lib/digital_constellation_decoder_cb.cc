/*
 * Turns each group of d_dim complex samples into one decision byte. The constructor validates the
 * constellation and stores its dimensionality. The relative rate, forecast and general_work share
 * that stored number, so the input asked for, read and consumed stays in step.
 */
#include "digital_constellation_decoder_cb.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {
// The constellation, refused when missing or without points: every decision
// must name a point that exists.
const digital_constellation_sptr& checked(const digital_constellation_sptr& c)
{
    if (!c)
        throw std::invalid_argument("digital_constellation_decoder_cb: no constellation given");
    if (c->arity() == 0)
        throw std::invalid_argument(
            "digital_constellation_decoder_cb: constellation has no points");
    return c;
}
} // namespace

digital_constellation_decoder_cb_sptr
digital_make_constellation_decoder_cb(digital_constellation_sptr constellation)
{
    return std::dynamic_pointer_cast<digital_constellation_decoder_cb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_constellation_decoder_cb(constellation)));
}

// Members are initialized in declaration order, d_constellation before d_dim, so checked() has
// already thrown for a null pointer when dimensionality() is called. Swapping the two fields in
// the class would dereference first.
digital_constellation_decoder_cb::digital_constellation_decoder_cb(
    digital_constellation_sptr constellation)
    : sx_block("constellation_decoder_cb", sx_make_io_signature(1, 1, sizeof(sx_complex)),
               sx_make_io_signature(1, 1, sizeof(unsigned char))),
      d_constellation(checked(constellation)), d_dim(constellation->dimensionality())
{
    set_relative_rate(1.0 / d_dim);
}

void digital_constellation_decoder_cb::forecast(int noutput_items,
                                                std::vector<int>& ninput_items_required)
{
    // With d_dim 2, 100 outputs need 200 samples. general_work relies on this demand being met, as
    // it ignores the available input count.
    for (int& n : ninput_items_required)
        n = noutput_items * static_cast<int>(d_dim);
}

int digital_constellation_decoder_cb::general_work(int noutput_items, std::vector<int>&,
                                                   std::vector<const void*>& input_items,
                                                   std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    digital_constellation& c = *d_constellation;
    // Group i starts at sample i * d_dim; the cast keeps the low byte, so index 256 would come out
    // as 0.
    for (int i = 0; i < noutput_items; i++)
        out[i] = static_cast<unsigned char>(c.decision_maker(&in[i * d_dim]));
    consume_each(noutput_items * static_cast<int>(d_dim));
    return noutput_items;
}
