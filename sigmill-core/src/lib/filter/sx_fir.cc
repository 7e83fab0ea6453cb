/*
 * Stores FIR taps in reverse, so that a kernel can step through taps and input in the same
 * direction; taps 1, 2, 3 are kept as 3, 2, 1, and get_taps reverses them back.
 */
#include <sx_fir.h>

template <class X, class Y, class Z> sx_fir<X, Y, Z>::~sx_fir() {}

template <class X, class Y, class Z> void sx_fir<X, Y, Z>::set_taps(const std::vector<Z>& taps)
{
    // The reversed copy is complete before the old taps are replaced.
    std::vector<Z> reversed = sx_reverse(taps);
    d_taps.swap(reversed);
}

template <class X, class Y, class Z> std::vector<Z> sx_fir<X, Y, Z>::get_taps() const
{
    return sx_reverse(d_taps);
}

// The member definitions are visible only here, so a type combination must be instantiated here to
// link.
template class sx_fir<sx_complex, sx_complex, sx_complex>;
template class sx_fir<sx_complex, sx_complex, float>;
template class sx_fir<float, sx_complex, sx_complex>;
template class sx_fir<float, float, float>;
template class sx_fir<float, short, float>;
template class sx_fir<short, sx_complex, sx_complex>;
