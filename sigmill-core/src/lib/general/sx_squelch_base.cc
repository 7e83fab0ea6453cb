/*
 * Runs a four-state squelch over the samples. general_work calls update_state, then lets mute()
 * choose the transition in the closed and open states, while the two fading states step d_ramped
 * and derive the envelope from it. State, ramp position and envelope persist between calls, so a
 * fade can cross block boundaries. The default hooks never mute, so the signal test has to come
 * from a derived class.
 */
#include "sx_squelch_base.h"

#include <cmath>

namespace {
inline sx_complex scaled(const sx_complex& x, double envelope)
{
    return x * sx_complex(float(envelope), 0.0f);
}
inline float scaled(float x, double envelope)
{
    return float(double(x) * envelope);
}
} // namespace

// With a ramp the envelope starts at 0, because the sample that triggers the opening is scaled
// before any fade step. With ramp 0 nothing changes it later, so it must start at 1.
template <typename T>
sx_squelch_base<T>::sx_squelch_base(const char* name, int ramp, bool gate)
    : sx_block(name, sx_make_io_signature(1, 1, sizeof(T)), sx_make_io_signature(1, 1, sizeof(T))),
      d_ramp(ramp), d_ramped(0), d_gate(gate), d_envelope(ramp ? 0.0 : 1.0), d_state(squelch_closed)
{
}

template <typename T> void sx_squelch_base<T>::update_state(const T&) {}

template <typename T> bool sx_squelch_base<T>::mute() const
{
    return false;
}

template <typename T>
int sx_squelch_base<T>::general_work(int noutput_items, std::vector<int>&,
                                     std::vector<const void*>& input_items,
                                     std::vector<void*>& output_items)
{
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    const double pi = 3.141592653589793;
    int j = 0;
    for (int i = 0; i < noutput_items; i++) {
        update_state(in[i]);
        bool pass = true;
        switch (d_state) {
        case squelch_closed:
            if (!mute())
                d_state = d_ramp ? squelch_opening : squelch_open;
            else
                pass = false;
            break;
        case squelch_opening:
            d_ramped++;
            // With d_ramp 4 the gains run 0.146, 0.5, 0.854, 1.
            d_envelope = 0.5 - 0.5 * std::cos(pi * d_ramped / d_ramp);
            if (d_ramped >= d_ramp) {
                d_state = squelch_open;
                d_envelope = 1.0;
            }
            break;
        case squelch_open:
            if (mute()) {
                if (d_ramp) {
                    // This sample still goes out at full gain; the fade starts with the next.
                    d_state = squelch_closing;
                } else {
                    d_state = squelch_closed;
                    pass = false;
                }
            }
            break;
        case squelch_closing:
            d_ramped--;
            d_envelope = 0.5 - 0.5 * std::cos(pi * d_ramped / d_ramp);
            if (d_ramped == 0) {
                d_state = squelch_closed;
                pass = false;
            }
            break;
        }
        // With d_gate set, muted samples write nothing, so j can fall behind i and fewer items are
        // returned than consumed.
        if (pass)
            out[j++] = scaled(in[i], d_envelope);
        else if (!d_gate)
            out[j++] = T(0);
    }
    consume_each(noutput_items);
    return j;
}

// The member bodies live in this source file, so a further sample type needs its own instantiation
// here.
template class sx_squelch_base<sx_complex>;
template class sx_squelch_base<float>;
