/*
 * Turns complex samples into trellis metrics by calling a shared constellation once per step. The
 * constructor reads the constellation's point count and dimension into d_O and d_D, and the rate,
 * the forecast and the work loop are all derived from these two. The stepping over streams is left
 * to the helpers in trellis_detail, and this class supplies the per-step calculation.
 */
#include "trellis_constellation_metrics_cf.h"

#include "metric_steps.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {
// Passes the pointer through, so the null test can sit inside the constructor's initializer list.
const digital_constellation_sptr& checked(const digital_constellation_sptr& c)
{
    if (!c)
        throw std::invalid_argument("trellis_constellation_metrics_cf: no constellation given");
    return c;
}
} // namespace

trellis_constellation_metrics_cf_sptr
trellis_make_constellation_metrics_cf(digital_constellation_sptr constellation,
                                      trellis_metric_type_t TYPE)
{
    return std::dynamic_pointer_cast<trellis_constellation_metrics_cf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new trellis_constellation_metrics_cf(constellation, TYPE)));
}

// d_constellation is declared before d_O and d_D, so checked runs before arity and dimensionality
// are called on the pointer. Moving those members ahead of it would dereference a null pointer
// before the test.
trellis_constellation_metrics_cf::trellis_constellation_metrics_cf(
    digital_constellation_sptr constellation, trellis_metric_type_t TYPE)
    : sx_block("constellation_metrics_cf",
               sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(sx_complex)),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(float))),
      d_constellation(checked(constellation)), d_TYPE(TYPE), d_O(constellation->arity()),
      d_D(constellation->dimensionality())
{
    trellis_detail::set_metric_rate(*this, static_cast<int>(d_O), static_cast<int>(d_D));
}

bool trellis_constellation_metrics_cf::check_topology(int ninputs, int noutputs)
{
    // Input k is paired with output k, so unequal counts are refused.
    return ninputs == noutputs;
}

void trellis_constellation_metrics_cf::forecast(int noutput_items,
                                                std::vector<int>& ninput_items_required)
{
    trellis_detail::forecast_steps(noutput_items, static_cast<int>(d_O), static_cast<int>(d_D),
                                   ninput_items_required);
}

int trellis_constellation_metrics_cf::general_work(int noutput_items, std::vector<int>&,
                                                   std::vector<const void*>& input_items,
                                                   std::vector<void*>& output_items)
{
    digital_constellation& c = *d_constellation;
    // The lambda handles one step: it gets the start of d_D samples and the place for d_O floats.
    // It captures by reference, which holds because it is used only during this call.
    return trellis_detail::run_steps<sx_complex>(
        *this, noutput_items, static_cast<int>(d_O), static_cast<int>(d_D), input_items,
        output_items, [&](const sx_complex* in, float* out) { c.calc_metric(in, out, d_TYPE); });
}
