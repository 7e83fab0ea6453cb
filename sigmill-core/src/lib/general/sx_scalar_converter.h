#pragma once
// Converters between scalar sample types, one class per pair of types.

#include <sx_sync_block.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace sigmill {
namespace detail {
// Whether a converter offers scale() and set_scale().
template <typename IN, typename OUT> struct converter_has_scale_accessor : std::false_type {
};
template <> struct converter_has_scale_accessor<float, short> : std::true_type {
};
template <> struct converter_has_scale_accessor<float, int8_t> : std::true_type {
};
template <> struct converter_has_scale_accessor<float, int> : std::true_type {
};
template <> struct converter_has_scale_accessor<short, float> : std::true_type {
};
template <> struct converter_has_scale_accessor<int8_t, float> : std::true_type {
};
} // namespace detail
} // namespace sigmill

template <typename IN, typename OUT> class sx_scalar_converter;

template <typename IN, typename OUT>
std::shared_ptr<sx_scalar_converter<IN, OUT>> sx_make_scalar_converter(unsigned int vlen,
                                                                       float scale);

// Converts a stream of IN scalars into a stream of OUT scalars, `vlen`
// scalars per item, in one kernel or routine call per work call. Toward an
// integer type it multiplies by the scale (where it has one), rounds to
// nearest (the float-to-char member truncates) and clips; toward float it
// divides by the scale; between char and short it shifts by eight bits.
// The members are the typedefs below. Where scale() and set_scale() exist,
// a new scale may be set while the graph runs and applies from the next
// work call.
template <typename IN, typename OUT> class sx_scalar_converter : public sx_sync_block {
  public:
    template <typename I = IN, typename O = OUT,
              typename std::enable_if<sigmill::detail::converter_has_scale_accessor<I, O>::value,
                                      int>::type = 0>
    float scale() const
    {
        return d_scale.load(std::memory_order_relaxed);
    }

    // The factor `scale` that integer outputs are multiplied by and float
    // outputs divided by, from the next work call on.
    template <typename I = IN, typename O = OUT,
              typename std::enable_if<sigmill::detail::converter_has_scale_accessor<I, O>::value,
                                      int>::type = 0>
    void set_scale(float scale)
    {
        d_scale.store(scale, std::memory_order_relaxed);
    }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_scalar_converter<IN, OUT>>
    sx_make_scalar_converter<IN, OUT>(unsigned int vlen, float scale);
    sx_scalar_converter(unsigned int vlen, float scale);

    const unsigned int d_vlen;
    std::atomic<float> d_scale; // written by the application, read once per work call
};

typedef sx_scalar_converter<float, short> sx_float_to_short;
typedef sx_scalar_converter<float, int8_t> sx_float_to_char;
typedef sx_scalar_converter<float, int> sx_float_to_int;
typedef sx_scalar_converter<short, float> sx_short_to_float;
typedef sx_scalar_converter<int, float> sx_int_to_float;
typedef sx_scalar_converter<int8_t, float> sx_char_to_float;
typedef sx_scalar_converter<int8_t, short> sx_char_to_short;
typedef sx_scalar_converter<short, int8_t> sx_short_to_char;
typedef sx_scalar_converter<unsigned char, float> sx_uchar_to_float;
typedef sx_scalar_converter<float, unsigned char> sx_float_to_uchar;

typedef std::shared_ptr<sx_float_to_short> sx_float_to_short_sptr;
typedef std::shared_ptr<sx_float_to_char> sx_float_to_char_sptr;
typedef std::shared_ptr<sx_float_to_int> sx_float_to_int_sptr;
typedef std::shared_ptr<sx_short_to_float> sx_short_to_float_sptr;
typedef std::shared_ptr<sx_int_to_float> sx_int_to_float_sptr;
typedef std::shared_ptr<sx_char_to_float> sx_char_to_float_sptr;
typedef std::shared_ptr<sx_char_to_short> sx_char_to_short_sptr;
typedef std::shared_ptr<sx_short_to_char> sx_short_to_char_sptr;
typedef std::shared_ptr<sx_uchar_to_float> sx_uchar_to_float_sptr;
typedef std::shared_ptr<sx_float_to_uchar> sx_float_to_uchar_sptr;

// Each raises std::invalid_argument "sx_block::set_alignment_multiple" when
// the kernel library's alignment is below the output scalar's size (the
// input's for char_to_short), and "sx_io_signature(3)" for a vlen of 0.
sx_float_to_short_sptr sx_make_float_to_short(unsigned int vlen, float scale);
sx_float_to_char_sptr sx_make_float_to_char(unsigned int vlen, float scale);
sx_float_to_int_sptr sx_make_float_to_int(unsigned int vlen, float scale);
sx_short_to_float_sptr sx_make_short_to_float(unsigned int vlen, float scale);
sx_int_to_float_sptr sx_make_int_to_float(unsigned int vlen, float scale);
sx_char_to_float_sptr sx_make_char_to_float(unsigned int vlen, float scale);
sx_char_to_short_sptr sx_make_char_to_short(unsigned int vlen);
sx_short_to_char_sptr sx_make_short_to_char(unsigned int vlen);
sx_uchar_to_float_sptr sx_make_uchar_to_float();
sx_float_to_uchar_sptr sx_make_float_to_uchar();
