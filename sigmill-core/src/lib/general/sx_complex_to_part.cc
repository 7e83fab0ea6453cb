/*
 * Implements one block template whose kind, fixed at compile time, decides which float is taken
 * from each complex value. A public make function goes through the shared factory to the
 * constructor, which sets the item sizes and the alignment. Each work call then treats its vectors
 * as one flat run of values and passes the run to a kernel or a plain loop. Nothing is carried
 * from one work call to the next, since the vector length is constant.
 */
#include "sx_complex_to_part.h"

#include <sx_complex_to_arg.h>
#include <sx_complex_to_imag.h>
#include <sx_complex_to_mag.h>
#include <sx_complex_to_mag_squared.h>
#include <sx_complex_to_real.h>
#include <sx_fast_atan2f.h>
#include <sx_sptr_magic.h>
#include <sx_types.h>
#include <tessel.h>
#include <vlen_item_size.h>

namespace {

// The general template has no body, so a new kind needs its own specialisation here before the
// constructor can name its block.
template <sx_complex_part P> const char* block_name();
template <> const char* block_name<sx_complex_part::real>()
{
    return "complex_to_real";
}
template <> const char* block_name<sx_complex_part::imag>()
{
    return "complex_to_imag";
}
template <> const char* block_name<sx_complex_part::mag>()
{
    return "complex_to_mag";
}
template <> const char* block_name<sx_complex_part::mag_squared>()
{
    return "complex_to_mag_squared";
}
template <> const char* block_name<sx_complex_part::arg>()
{
    return "complex_to_arg";
}

} // namespace

template <sx_complex_part P>
std::shared_ptr<sx_complex_to_part<P>> sx_make_complex_to_part(unsigned int vlen)
{
    return std::dynamic_pointer_cast<sx_complex_to_part<P>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_complex_to_part<P>(vlen)));
}

// The alignment is counted in output items: 32 bytes, for example, give 32 / 4 = 8. With vlen
// above 1 this is stricter than needed but still right, as 8 items of 3 floats are 96 bytes, a
// multiple of 32.
template <sx_complex_part P>
sx_complex_to_part<P>::sx_complex_to_part(unsigned int vlen)
    : sx_sync_block(
          block_name<P>(),
          sx_make_io_signature(
              1, 1, sigmill::detail::vlen_item_size(sizeof(sx_complex), vlen, block_name<P>())),
          sx_make_io_signature(
              1, 1, sigmill::detail::vlen_item_size(sizeof(float), vlen, block_name<P>()))),
      d_vlen(vlen)
{
    // Calls then start on the kernel library's alignment where possible.
    set_alignment(static_cast<int>(tessel_get_alignment() / sizeof(float)));
}

template <sx_complex_part P>
int sx_complex_to_part<P>::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    // This must come before the cast to unsigned below, which would turn a negative count into a
    // huge one.
    if (noutput_items <= 0)
        return noutput_items;
    // Vector borders don't matter to the arithmetic, so 100 items of vlen 4 are handled as 400
    // values in a row.
    const unsigned n = static_cast<unsigned>(noutput_items) * d_vlen;
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // The parts fall back to plain loops on unaligned calls; the magnitude
    // always takes the unaligned kernel; the angle has no kernel.
    if constexpr (P == sx_complex_part::real || P == sx_complex_part::imag) {
        const bool imag = P == sx_complex_part::imag;
        if (is_unaligned()) {
            for (unsigned j = 0; j < n; j++)
                out[j] = imag ? in[j].imag() : in[j].real();
        } else if (imag) {
            tessel_32fc_deinterleave_imag_32f_a(out, in, n);
        } else {
            tessel_32fc_deinterleave_real_32f_a(out, in, n);
        }
    } else if constexpr (P == sx_complex_part::mag) {
        tessel_32fc_magnitude_32f_u(out, in, n);
    } else if constexpr (P == sx_complex_part::mag_squared) {
        if (!is_unaligned())
            tessel_32fc_magnitude_squared_32f_a(out, in, n);
        else
            tessel_32fc_magnitude_squared_32f_u(out, in, n);
    } else {
        // The imaginary part goes first, as the y of atan2(y, x): 0 + 1j gives about pi/2, and
        // swapped arguments would give about 0.
        for (unsigned j = 0; j < n; j++)
            out[j] = sx_fast_atan2f(in[j].imag(), in[j].real());
    }
    return noutput_items;
}

// The template bodies live in this source file, so each kind must be instantiated here for other
// files to link against it. The macro does that for the class and its factory and also defines the
// public make function, pasting the name into sx_make_ and the _sptr type. A new kind needs a line
// below as well as a block_name.
#define SX_COMPLEX_TO_PART_MEMBER(P, name)                                                         \
    template class sx_complex_to_part<P>;                                                          \
    template std::shared_ptr<sx_complex_to_part<P>> sx_make_complex_to_part<P>(unsigned int);      \
    sx_##name##_sptr sx_make_##name(unsigned int vlen)                                             \
    {                                                                                              \
        return sx_make_complex_to_part<P>(vlen);                                                   \
    }

SX_COMPLEX_TO_PART_MEMBER(sx_complex_part::real, complex_to_real)
SX_COMPLEX_TO_PART_MEMBER(sx_complex_part::imag, complex_to_imag)
SX_COMPLEX_TO_PART_MEMBER(sx_complex_part::mag, complex_to_mag)
SX_COMPLEX_TO_PART_MEMBER(sx_complex_part::mag_squared, complex_to_mag_squared)
SX_COMPLEX_TO_PART_MEMBER(sx_complex_part::arg, complex_to_arg)
