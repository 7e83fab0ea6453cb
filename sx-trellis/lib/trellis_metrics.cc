/*
 * Turns every D input samples into O metrics by comparing them with a table of O*D values. The
 * constructor and set_TABLE both check a table's size before handing it to d_pending. general_work
 * moves the pending table into d_TABLE and only then runs its steps, so a change made while the
 * graph runs takes effect between calls.
 */
#include "trellis_metrics.h"

#include "metric_steps.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {
// Left without a body, so a sample type that has no specialisation fails to build instead of
// running under a wrong name.
template <typename T> const char* block_name();
template <> const char* block_name<sx_complex>()
{
    return "metrics_c";
}
template <> const char* block_name<float>()
{
    return "metrics_f";
}
template <> const char* block_name<int16_t>()
{
    return "metrics_s";
}

// Hands its argument back so that the check can sit inside an expression. Both factors are widened
// before the product, which keeps it from overflowing int; O = 4 and D = 2 need 8 elements.
template <typename T> const std::vector<T>& checked_table(int O, int D, const std::vector<T>& t)
{
    if (t.size() != static_cast<size_t>(O) * static_cast<size_t>(D))
        throw std::invalid_argument("trellis metrics: TABLE must hold O*D elements");
    return t;
}
} // namespace

template <typename T>
std::shared_ptr<trellis_metrics<T>> trellis_make_metrics(int O, int D, const std::vector<T>& TABLE,
                                                         trellis_metric_type_t TYPE)
{
    return std::dynamic_pointer_cast<trellis_metrics<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new trellis_metrics<T>(O, D, TABLE, TYPE)));
}

template <typename T>
trellis_metrics<T>::trellis_metrics(int O, int D, const std::vector<T>& TABLE,
                                    trellis_metric_type_t TYPE)
    : sx_block(block_name<T>(), sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(T)),
               sx_make_io_signature(1, SX_IO_UNBOUNDED, sizeof(float))),
      d_O(O), d_D(D), d_TYPE(TYPE)
{
    // Comes before the table check, so a bad O or D is reported as such and not as a wrong table
    // size.
    trellis_detail::set_metric_rate(*this, O, D);
    d_TABLE = checked_table(O, D, TABLE);
    // Seeds d_pending as well, because TABLE() reads from there and not from d_TABLE.
    d_pending.set(d_TABLE);
    d_pending.take(d_TABLE);
}

template <typename T> void trellis_metrics<T>::set_TABLE(const std::vector<T>& table)
{
    // A wrong size throws before set is reached. d_TABLE is left alone here because general_work
    // may be reading it.
    d_pending.set(checked_table(d_O, d_D, table));
}

template <typename T> bool trellis_metrics<T>::check_topology(int ninputs, int noutputs)
{
    return ninputs == noutputs;
}

template <typename T>
void trellis_metrics<T>::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    trellis_detail::forecast_steps(noutput_items, d_O, d_D, ninput_items_required);
}

template <typename T>
int trellis_metrics<T>::general_work(int noutput_items, std::vector<int>&,
                                     std::vector<const void*>& input_items,
                                     std::vector<void*>& output_items)
{
    d_pending.take(d_TABLE);
    return trellis_detail::run_steps<T>(
        *this, noutput_items, d_O, d_D, input_items, output_items,
        [this](const T* in, float* out) { calc_metric(d_O, d_D, d_TABLE, in, out, d_TYPE); });
}

// The template bodies live in this source file, so each sample type has to be instantiated here;
// the suffix must match the typedefs in the header.
#define TRELLIS_METRICS_MEMBER(T, suffix)                                                          \
    template class trellis_metrics<T>;                                                             \
    template std::shared_ptr<trellis_metrics<T>> trellis_make_metrics<T>(                          \
        int, int, const std::vector<T>&, trellis_metric_type_t);                                   \
    trellis_metrics_##suffix##_sptr trellis_make_metrics_##suffix(                                 \
        int O, int D, const std::vector<T>& TABLE, trellis_metric_type_t TYPE)                     \
    {                                                                                              \
        return trellis_make_metrics<T>(O, D, TABLE, TYPE);                                         \
    }

TRELLIS_METRICS_MEMBER(sx_complex, c)
TRELLIS_METRICS_MEMBER(float, f)
TRELLIS_METRICS_MEMBER(int16_t, s)
