/*
 * Implements ten stream converters as one class template whose per-pair differences sit in the
 * specialisations of member. A maker such as sx_make_float_to_short forwards to
 * sx_make_scalar_converter, which constructs the block; the constructor takes the name, item sizes
 * and alignment from member. Each work call then turns the item count into a scalar count, reads
 * the scale once and hands the whole buffer to member's convert. The scale is the one value shared
 * with other threads, so it is atomic. Supporting another pair takes both a specialisation of
 * member and an instantiation line near the end.
 */
#include "sx_scalar_converter.h"

#include <sx_sptr_magic.h>
#include <sxi_scalar_convert.h>
#include <sxi_uchar_to_float.h>
#include <tessel.h>
#include <vlen_item_size.h>

namespace {

// What distinguishes the members: the name given to the base, the divisor
// of the kernel library's alignment (0: no alignment is set), and the
// element conversion over n scalars.
template <typename IN, typename OUT> struct member;

// The divisor equals the output scalar's size, so the quotient is a count of scalars: an alignment
// of 32 bytes gives 16 shorts. The unaligned flag picks between two kernels with the same
// arguments, and the _a one relies on both buffers being aligned.
template <> struct member<float, short> {
    static const char* name() { return "sx_float_to_short"; }
    static constexpr unsigned divisor = 2;
    static void convert(bool unaligned, short* out, const float* in, float scale, unsigned n)
    {
        (unaligned ? tessel_32f_s32f_convert_16i_u : tessel_32f_s32f_convert_16i_a)(out, in, scale,
                                                                                    n);
    }
};

// One-byte outputs make the divisor 1, so an alignment of 32 bytes gives 32 items.
template <> struct member<float, int8_t> {
    static const char* name() { return "sx_float_to_char"; }
    static constexpr unsigned divisor = 1;
    static void convert(bool unaligned, int8_t* out, const float* in, float scale, unsigned n)
    {
        (unaligned ? tessel_32f_s32f_convert_8i_u : tessel_32f_s32f_convert_8i_a)(out, in, scale,
                                                                                  n);
    }
};

template <> struct member<float, int> {
    static const char* name() { return "sx_float_to_int"; }
    static constexpr unsigned divisor = 4;
    // The routine's lower bound is -2147483647, which the kernel lacks.
    static void convert(bool, int* out, const float* in, float scale, unsigned n)
    {
        // Input comes before output here, the reverse of the kernel calls, so the pointers must
        // not be swapped when copying from a neighbour. The alignment flag is ignored because this
        // routine has no separate aligned form.
        sxi_float_to_int(in, out, scale, static_cast<int>(n));
    }
};

template <> struct member<short, float> {
    static const char* name() { return "sx_short_to_float"; }
    static constexpr unsigned divisor = 4;
    static void convert(bool unaligned, float* out, const short* in, float scale, unsigned n)
    {
        (unaligned ? tessel_16i_s32f_convert_32f_u : tessel_16i_s32f_convert_32f_a)(out, in, scale,
                                                                                    n);
    }
};

// The scale is used here, but converter_has_scale_accessor is false for this pair, so it keeps the
// value given at construction.
template <> struct member<int, float> {
    static const char* name() { return "sx_int_to_float"; }
    static constexpr unsigned divisor = 4;
    static void convert(bool unaligned, float* out, const int* in, float scale, unsigned n)
    {
        (unaligned ? tessel_32i_s32f_convert_32f_u : tessel_32i_s32f_convert_32f_a)(out, in, scale,
                                                                                    n);
    }
};

template <> struct member<int8_t, float> {
    static const char* name() { return "sx_char_to_float"; }
    static constexpr unsigned divisor = 4;
    static void convert(bool, float* out, const int8_t* in, float scale, unsigned n)
    {
        // The _u kernel runs whatever the flag says, so this conversion does not depend on where
        // the buffers start, although an alignment is still set through the divisor of 4.
        tessel_8i_s32f_convert_32f_u(out, in, scale, n);
    }
};

// The unnamed float parameter keeps the signature common to all members; the scale has no effect
// on this pair. The divisor follows the one-byte input here, not the two-byte output: 32 bytes of
// alignment give 32 items, which is 32 input bytes and 64 output bytes, both multiples of 32.
template <> struct member<int8_t, short> {
    static const char* name() { return "sx_char_to_short"; }
    static constexpr unsigned divisor = 1;
    static void convert(bool unaligned, short* out, const int8_t* in, float, unsigned n)
    {
        (unaligned ? tessel_8i_convert_16i_u : tessel_8i_convert_16i_a)(out, in, n);
    }
};

// As in the opposite direction, the scale is ignored. The divisor matches the one-byte output, and
// the input, at two bytes per scalar, then advances by a multiple of the alignment as well.
template <> struct member<short, int8_t> {
    static const char* name() { return "sx_short_to_char"; }
    static constexpr unsigned divisor = 1;
    static void convert(bool unaligned, int8_t* out, const short* in, float, unsigned n)
    {
        (unaligned ? tessel_16i_convert_8i_u : tessel_16i_convert_8i_a)(out, in, n);
    }
};

// A divisor of 0 makes the constructor skip set_alignment, and the routine needs neither the flag
// nor the scale.
template <> struct member<unsigned char, float> {
    static const char* name() { return "sx_uchar_to_float"; }
    static constexpr unsigned divisor = 0;
    static void convert(bool, float* out, const unsigned char* in, float, unsigned n)
    {
        sxi_uchar_to_float(in, out, static_cast<int>(n));
    }
};

template <> struct member<float, unsigned char> {
    static const char* name() { return "sx_float_to_uchar"; }
    static constexpr unsigned divisor = 0;
    static void convert(bool, unsigned char* out, const float* in, float, unsigned n)
    {
        sxi_float_to_uchar(in, out, static_cast<int>(n));
    }
};

} // namespace

template <typename IN, typename OUT>
std::shared_ptr<sx_scalar_converter<IN, OUT>> sx_make_scalar_converter(unsigned int vlen,
                                                                       float scale)
{
    // The raw pointer goes straight into fetch_initial_sptr, so a shared pointer owns the block
    // from the start. The dynamic cast then restores the concrete converter type that callers need
    // for scale() and set_scale().
    return std::dynamic_pointer_cast<sx_scalar_converter<IN, OUT>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_scalar_converter<IN, OUT>(vlen, scale)));
}

// The item sizes are computed while the base is being built, so a vlen that is refused there
// throws before any member exists. One item is vlen scalars, for example 4 shorts or 8 bytes for a
// vlen of 4.
template <typename IN, typename OUT>
sx_scalar_converter<IN, OUT>::sx_scalar_converter(unsigned int vlen, float scale)
    : sx_sync_block(
          member<IN, OUT>::name(),
          sx_make_io_signature(
              1, 1, sigmill::detail::vlen_item_size(sizeof(IN), vlen, member<IN, OUT>::name())),
          sx_make_io_signature(
              1, 1, sigmill::detail::vlen_item_size(sizeof(OUT), vlen, member<IN, OUT>::name()))),
      d_vlen(vlen), d_scale(scale)
{
    // Lets the executor hand the block calls that start on the kernel
    // library's alignment; a quotient of 0 is refused by set_alignment.
    if (member<IN, OUT>::divisor != 0)
        set_alignment(static_cast<int>(tessel_get_alignment() / member<IN, OUT>::divisor));
}

template <typename IN, typename OUT>
int sx_scalar_converter<IN, OUT>::work(int noutput_items, std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    // Returning early keeps a negative count from turning into a huge unsigned one in the next
    // step.
    if (noutput_items <= 0)
        return noutput_items;
    // The kernels count scalars, not items: 100 items with a vlen of 4 make n = 400.
    const unsigned n = static_cast<unsigned>(noutput_items) * d_vlen;
    // A single load gives the whole buffer one scale even if set_scale runs meanwhile. Relaxed
    // order is enough because no other data is published together with the scale.
    const float scale = d_scale.load(std::memory_order_relaxed);
    member<IN, OUT>::convert(is_unaligned(), static_cast<OUT*>(output_items[0]),
                             static_cast<const IN*>(input_items[0]), scale, n);
    return noutput_items;
}

// The header only declares work, the constructor and the factory, so other source files can link
// only against the pairs instantiated here.
#define SX_SCALAR_CONVERTER(IN, OUT)                                                               \
    template class sx_scalar_converter<IN, OUT>;                                                   \
    template std::shared_ptr<sx_scalar_converter<IN, OUT>> sx_make_scalar_converter<IN, OUT>(      \
        unsigned int, float);

SX_SCALAR_CONVERTER(float, short)
SX_SCALAR_CONVERTER(float, int8_t)
SX_SCALAR_CONVERTER(float, int)
SX_SCALAR_CONVERTER(short, float)
SX_SCALAR_CONVERTER(int, float)
SX_SCALAR_CONVERTER(int8_t, float)
SX_SCALAR_CONVERTER(int8_t, short)
SX_SCALAR_CONVERTER(short, int8_t)
SX_SCALAR_CONVERTER(unsigned char, float)
SX_SCALAR_CONVERTER(float, unsigned char)

sx_float_to_short_sptr sx_make_float_to_short(unsigned int vlen, float scale)
{
    return sx_make_scalar_converter<float, short>(vlen, scale);
}
sx_float_to_char_sptr sx_make_float_to_char(unsigned int vlen, float scale)
{
    return sx_make_scalar_converter<float, int8_t>(vlen, scale);
}
sx_float_to_int_sptr sx_make_float_to_int(unsigned int vlen, float scale)
{
    return sx_make_scalar_converter<float, int>(vlen, scale);
}
sx_short_to_float_sptr sx_make_short_to_float(unsigned int vlen, float scale)
{
    return sx_make_scalar_converter<short, float>(vlen, scale);
}
sx_int_to_float_sptr sx_make_int_to_float(unsigned int vlen, float scale)
{
    return sx_make_scalar_converter<int, float>(vlen, scale);
}
sx_char_to_float_sptr sx_make_char_to_float(unsigned int vlen, float scale)
{
    return sx_make_scalar_converter<int8_t, float>(vlen, scale);
}
// The factory's signature needs a scale, but this pair's convert ignores it, so 1.0f is only a
// filler; the same holds for the three makers that follow.
sx_char_to_short_sptr sx_make_char_to_short(unsigned int vlen)
{
    return sx_make_scalar_converter<int8_t, short>(vlen, 1.0f);
}
sx_short_to_char_sptr sx_make_short_to_char(unsigned int vlen)
{
    return sx_make_scalar_converter<short, int8_t>(vlen, 1.0f);
}
sx_uchar_to_float_sptr sx_make_uchar_to_float()
{
    return sx_make_scalar_converter<unsigned char, float>(1, 1.0f);
}
sx_float_to_uchar_sptr sx_make_float_to_uchar()
{
    return sx_make_scalar_converter<float, unsigned char>(1, 1.0f);
}
