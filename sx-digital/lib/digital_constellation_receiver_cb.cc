/*
 * Recovers the carrier and decides symbols in one feedback loop. Each sample is turned by the
 * current phase and handed to the constellation, which returns a decision and a phase error; that
 * error moves the phase applied to the next sample. Samples must therefore be handled strictly in
 * order, and the inherited loop state carries over from one general_work call to the next.
 */
#include "digital_constellation_receiver_cb.h"

#include <sx_io_signature.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

digital_constellation_receiver_cb_sptr
digital_make_constellation_receiver_cb(digital_constellation_sptr constellation,
                                       float loop_bandwidth, float min_freq, float max_freq)
{
    return std::dynamic_pointer_cast<digital_constellation_receiver_cb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new digital_constellation_receiver_cb(
            constellation, loop_bandwidth, min_freq, max_freq)));
}

// The control loop is given the maximum frequency before the minimum, the reverse of this
// constructor's own parameter order.
digital_constellation_receiver_cb::digital_constellation_receiver_cb(
    digital_constellation_sptr constellation, float loop_bandwidth, float min_freq, float max_freq)
    : sx_block("constellation_receiver_cb", sx_make_io_signature(1, 1, sizeof(sx_complex)),
               sx_make_io_signaturev(1, 4, {1, sizeof(float), sizeof(float), sizeof(float)})),
      sxi_control_loop(loop_bandwidth, max_freq, min_freq), d_constellation(constellation)
{
    // The null test has to come first, because the dimensionality test dereferences the pointer.
    if (!d_constellation)
        throw std::invalid_argument("digital_constellation_receiver_cb: no constellation given");
    if (d_constellation->dimensionality() != 1)
        throw std::runtime_error("This receiver only works with constellations of dimension 1.");
}

// Wrapping and limiting follow the advance, so the phase and frequency that general_work writes
// out and uses next have been through both.
void digital_constellation_receiver_cb::phase_error_tracking(float phase_error)
{
    advance_loop(phase_error);
    phase_wrap();
    frequency_limit();
}

int digital_constellation_receiver_cb::general_work(int noutput_items,
                                                    std::vector<int>& ninput_items,
                                                    std::vector<const void*>& input_items,
                                                    std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    unsigned char* sym = static_cast<unsigned char*>(output_items[0]);
    const size_t nout = output_items.size();
    float* out_err = nout > 1 ? static_cast<float*>(output_items[1]) : nullptr;
    float* out_phase = nout > 2 ? static_cast<float*>(output_items[2]) : nullptr;
    float* out_freq = nout > 3 ? static_cast<float*>(output_items[3]) : nullptr;
    digital_constellation& con = *d_constellation;

    loop_scope scope(*this);
    int i = 0;
    // Stops at whichever runs out first, output room or input; i then serves as both the consumed
    // and the produced count, one symbol per sample.
    for (; i < noutput_items && i < ninput_items[0]; i++) {
        float s, c;
        sx_sincosf(d_phase, &s, &c);
        // Multiplying by c + js turns the sample by plus d_phase.
        const sx_complex sample = in[i] * sx_complex(c, s);
        float phase_error = 0;
        const unsigned int index = con.decision_maker_pe(&sample, &phase_error);
        phase_error_tracking(phase_error);
        sym[i] = static_cast<unsigned char>(index);
        // This is the error that drove the step just taken, whereas the phase and frequency below
        // are its result.
        if (out_err)
            out_err[i] = phase_error;
        if (out_phase)
            out_phase[i] = d_phase;
        if (out_freq)
            out_freq[i] = d_freq;
    }
    consume_each(i);
    return i;
}
