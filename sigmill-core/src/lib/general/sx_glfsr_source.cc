/*
 * Generates the bits of an sxi_glfsr as a source block, with one template serving both item types.
 * source_traits supplies what differs between them: the block name, the error text and the mapping
 * from bit to item. The constructor derives the period from the degree and builds the register,
 * which work() steps once per item while d_index counts the draws.
 */
#include "sx_glfsr_source.h"

#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {
// Left undefined, so an item type without a specialization fails to compile.
template <typename T> struct source_traits;
template <> struct source_traits<unsigned char> {
    static const char* name() { return "glfsr_source_b"; }
    static const char* degree_error()
    {
        return "sx_glfsr_source_b: degree must be between 1 and 32 inclusive";
    }
    static unsigned char value(unsigned char bit) { return bit; }
};
template <> struct source_traits<float> {
    static const char* name() { return "glfsr_source_f"; }
    static const char* degree_error()
    {
        return "sx_glfsr_source_f: degree must be between 1 and 32 inclusive";
    }
    // Bit 0 gives 2 * 0 - 1 = -1 and bit 1 gives 2 * 1 - 1 = +1.
    static float value(unsigned char bit) { return float(2.0 * bit - 1.0); }
};
} // namespace

template <typename T>
sx_glfsr_source<T>::sx_glfsr_source(int degree, bool repeat, int mask, int seed)
    : sx_sync_block(source_traits<T>::name(), sx_make_io_signature(0, 0, 0),
                    sx_make_io_signature(1, 1, sizeof(T))),
      d_glfsr(nullptr), d_repeat(repeat), d_index(0), d_length(0)
{
    // Checked before degree is used as a shift count and for the mask lookup.
    if (degree < 1 || degree > 32)
        throw std::runtime_error(source_traits<T>::degree_error());
    // Shifted in 64 bits because degree 32 would overrun a 32-bit one; degree 3 gives 7.
    d_length = uint32_t((uint64_t(1) << degree) - 1);
    if (mask == 0)
        mask = sxi_glfsr::glfsr_mask(degree);
    d_glfsr = new sxi_glfsr(mask, seed);
}

template <typename T> sx_glfsr_source<T>::~sx_glfsr_source()
{
    delete d_glfsr;
}

template <typename T>
int sx_glfsr_source<T>::work(int noutput_items, std::vector<const void*>&,
                             std::vector<void*>& output_items)
{
    T* out = static_cast<T*>(output_items[0]);
    // With degree 3 and no repeat, the eighth draw lifts d_index to 8, past the length of 7. The
    // loop then returns without counting that item, and this test ends the stream on the next
    // call.
    if (d_index > d_length && !d_repeat)
        return SX_WORK_FINISHED;
    if (noutput_items <= 0)
        return 0;
    for (int i = 0; i < noutput_items; i++) {
        out[i] = source_traits<T>::value(d_glfsr->step());
        d_index++;
        // The item just drawn past the period is not delivered.
        if (d_index > d_length && !d_repeat)
            return i;
    }
    return noutput_items;
}

// The member definitions are in this source file, so both item types are instantiated here for
// other files to link against.
template class sx_glfsr_source<unsigned char>;
template class sx_glfsr_source<float>;

template <typename T>
std::shared_ptr<sx_glfsr_source<T>> sx_make_glfsr_source(int degree, bool repeat, int mask,
                                                         int seed)
{
    return std::dynamic_pointer_cast<sx_glfsr_source<T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_glfsr_source<T>(degree, repeat, mask, seed)));
}

sx_glfsr_source_b_sptr sx_make_glfsr_source_b(int degree, bool repeat, int mask, int seed)
{
    return sx_make_glfsr_source<unsigned char>(degree, repeat, mask, seed);
}

sx_glfsr_source_f_sptr sx_make_glfsr_source_f(int degree, bool repeat, int mask, int seed)
{
    return sx_make_glfsr_source<float>(degree, repeat, mask, seed);
}
