/*
 * Each input sample is turned by the carrier phase and stored in a delay line by mm_sampler until
 * the next symbol instant is less than or equal to one sample away. general_work then interpolates
 * one symbol there and passes it first to mm_error_tracking, then to phase_error_tracking. The
 * first sets the spacing to the next symbol, the second the phase and frequency used on the
 * samples that follow, so both loops feed back into the next round. Changes of order and of the
 * omega band wait in pending values until a work call begins.
 */
#include "digital_mpsk_receiver_cc.h"

#include <sx_io_signature.h>
#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <cmath>
#include <stdexcept>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// With no points, decision_generic would still return index 0 and mm_error_tracking would read
// past the end of an empty constellation.
void check_order(unsigned int M)
{
    if (M == 0)
        throw std::invalid_argument(
            "digital_mpsk_receiver_cc: the modulation order must be at least 1");
}

} // namespace

digital_mpsk_receiver_cc_sptr digital_make_mpsk_receiver_cc(unsigned int M, float theta,
                                                            float loop_bw, float fmin, float fmax,
                                                            float mu, float gain_mu, float omega,
                                                            float gain_omega, float omega_rel)
{
    return std::dynamic_pointer_cast<digital_mpsk_receiver_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new digital_mpsk_receiver_cc(
            M, theta, loop_bw, fmin, fmax, mu, gain_mu, omega, gain_omega, omega_rel)));
}

digital_mpsk_receiver_cc::digital_mpsk_receiver_cc(unsigned int M, float theta, float loop_bw,
                                                   float fmin, float fmax, float mu, float gain_mu,
                                                   float omega, float gain_omega, float omega_rel)
    : sx_block("mpsk_receiver_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
               sx_make_io_signature(1, 1, sizeof(sx_complex))),
      sxi_control_loop(loop_bw, fmax, fmin), d_M(M), d_theta(theta),
      d_decision(&digital_mpsk_receiver_cc::decision_generic), d_current_const_point(0),
      d_timing("digital_mpsk_receiver_cc", omega, gain_omega, mu, gain_mu, omega_rel), d_p_2T(0),
      d_p_1T(0), d_p_0T(0), d_c_2T(0), d_c_1T(0), d_c_0T(0),
      d_phase_error_detector(&digital_mpsk_receiver_cc::phase_error_detector_generic),
      d_interp(nullptr), d_dl_idx(0), d_order(M), d_omega_rel(omega_rel), d_seen(d_timing)
{
    check_order(M);
    for (sx_complex& v : d_dl)
        v = sx_complex(0, 0);
    apply_order(M);
    // Allocated last: if a step above throws, the destructor does not run, and there is no raw
    // pointer yet to leak.
    d_interp = new sxi_mmse_fir_interpolator_cc();
}

digital_mpsk_receiver_cc::~digital_mpsk_receiver_cc()
{
    delete d_interp;
}

std::vector<sx_complex> digital_mpsk_receiver_cc::constellation() const
{
    std::lock_guard<std::mutex> lock(d_constellation_mutex);
    return d_constellation;
}

void digital_mpsk_receiver_cc::set_modulation_order(unsigned int M)
{
    // Checked in the caller's thread, so the order that work later takes up is at least 1.
    check_order(M);
    d_order.set(M);
}

void digital_mpsk_receiver_cc::set_gain_omega_rel(float omega_rel)
{
    sigmill::detail::mm_timing_loop::check_omega_rel(
        omega_rel, "digital_mpsk_receiver_cc::set_gain_omega_rel");
    d_omega_rel.set(omega_rel);
}

// Builds the M points from empty and picks the members for M.
void digital_mpsk_receiver_cc::apply_order(unsigned int M)
{
    d_M = M;
    std::vector<sx_complex> points;
    for (unsigned int m = 0; m < M; m++) {
        // For M = 4 and m = 1 the angle is pi/2, giving the point j; decision_bpsk and
        // decision_qpsk rely on this numbering.
        const float a = static_cast<float>(TWO_PI / M * m);
        float s, c;
        sx_sincosf(a, &s, &c);
        points.push_back(sx_complex(c, s));
    }
    {
        // The points are built before locking, so a reader waits only for the swap.
        std::lock_guard<std::mutex> lock(d_constellation_mutex);
        d_constellation.swap(points);
    }
    if (M == 2) {
        d_phase_error_detector = &digital_mpsk_receiver_cc::phase_error_detector_bpsk;
        d_decision = &digital_mpsk_receiver_cc::decision_bpsk;
    } else if (M == 4) {
        d_phase_error_detector = &digital_mpsk_receiver_cc::phase_error_detector_qpsk;
        d_decision = &digital_mpsk_receiver_cc::decision_qpsk;
    } else {
        d_phase_error_detector = &digital_mpsk_receiver_cc::phase_error_detector_generic;
        d_decision = &digital_mpsk_receiver_cc::decision_generic;
    }
    // An index kept from a larger order, say 7 of 8, would lie outside a constellation of 2
    // points.
    d_current_const_point = 0;
}

void digital_mpsk_receiver_cc::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // With omega 4, a request for 100 symbols asks for 4 * 100 + 8 = 408 samples.
    const int n = static_cast<int>(std::ceil(noutput_items * d_timing.omega + float(8)));
    for (int& r : ninput_items_required)
        r = n;
}

unsigned int digital_mpsk_receiver_cc::decision_bpsk(sx_complex sample) const
{
    return sample.real() < 0;
}

unsigned int digital_mpsk_receiver_cc::decision_qpsk(sx_complex sample) const
{
    // The diagonals separate the four sectors around 1, j, -1 and -j. The sample (0.2, -0.9) has
    // the larger imaginary part, which is negative, so it gives index 3.
    if (std::fabs(sample.real()) > std::fabs(sample.imag()))
        return sample.real() > 0 ? 0 : 2;
    return sample.imag() > 0 ? 1 : 3;
}

unsigned int digital_mpsk_receiver_cc::decision_generic(sx_complex sample) const
{
    // Compares squared distances, which order the points as distances do. On a tie the lower index
    // stays, and a NaN sample fails every comparison and gives index 0.
    unsigned int min_index = 0;
    float min_euclid_dist = 65535.0f;
    for (unsigned int m = 0; m < d_M; m++) {
        const float dist = std::norm(sample - d_constellation[m]);
        if (dist < min_euclid_dist) {
            min_euclid_dist = dist;
            min_index = m;
        }
    }
    return min_index;
}

float digital_mpsk_receiver_cc::phase_error_detector_bpsk(sx_complex sample) const
{
    // The product has the same sign around both points: (1, 0.1) and (-1, -0.1) each give -0.1. It
    // is negated because mm_sampler adds the phase, so a symbol turned too far must lower it.
    return -(sample.real() * sample.imag());
}

float digital_mpsk_receiver_cc::phase_error_detector_qpsk(sx_complex sample) const
{
    if (std::fabs(sample.real()) > std::fabs(sample.imag()))
        return sample.real() > 0 ? -sample.imag() : sample.imag();
    return sample.imag() > 0 ? sample.real() : -sample.real();
}

float digital_mpsk_receiver_cc::phase_error_detector_generic(sx_complex sample) const
{
    // Uses the decision that mm_error_tracking stored for this same symbol, so that method must
    // run first. A symbol at 100 degrees decided as j gives -10 degrees, about -0.175 radians.
    const sx_complex z = sample * std::conj(d_constellation[d_current_const_point]);
    return -atan2f(z.imag(), z.real());
}

void digital_mpsk_receiver_cc::mm_sampler(const sx_complex symbol)
{
    // mu is the distance to the next symbol instant, and each sample taken in brings it one
    // nearer.
    d_timing.mu -= 1.0f;
    d_phase += d_freq;
    phase_wrap();
    float s, c;
    sx_sincosf(d_phase + d_theta, &s, &c);
    const sx_complex r = symbol * sx_complex(c, s);
    // Writing each sample twice keeps the last 8 contiguous from d_dl_idx, oldest first, without a
    // wrap. With d_dl_idx at 3 they are entries 3 to 10.
    d_dl[d_dl_idx] = r;
    d_dl[d_dl_idx + 8] = r;
    d_dl_idx = (d_dl_idx + 1) % 8;
}

void digital_mpsk_receiver_cc::mm_error_tracking(sx_complex sample)
{
    // The oldest entries are overwritten first; the reverse order would copy the new symbol
    // through the whole history.
    d_p_2T = d_p_1T;
    d_p_1T = d_p_0T;
    d_p_0T = sample;
    d_c_2T = d_c_1T;
    d_c_1T = d_c_0T;
    d_current_const_point = (this->*d_decision)(d_p_0T);
    d_c_0T = d_constellation[d_current_const_point];

    // When symbols equal their decisions, x and y are equal and the error is 0. For decisions 1,
    // 1, -1 and symbols 1, 0.8, -1, x is -1.6 and y is -2, so the error is -0.4.
    const sx_complex x = (d_c_0T - d_c_2T) * std::conj(d_p_1T);
    const sx_complex y = (d_p_0T - d_p_2T) * std::conj(d_c_1T);
    const float e = sigmill::detail::branchless_clip(y.real() - x.real(), 1.0f);
    d_timing.adapt(e);
}

void digital_mpsk_receiver_cc::phase_error_tracking(sx_complex sample)
{
    const float phase_error = (this->*d_phase_error_detector)(sample);
    advance_loop(phase_error);
    phase_wrap();
    frequency_limit();
}

int digital_mpsk_receiver_cc::general_work(int noutput_items, std::vector<int>& ninput_items,
                                           std::vector<const void*>& input_items,
                                           std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);

    loop_scope scope(*this);
    unsigned int M;
    if (d_order.take(M))
        apply_order(M);
    float rel;
    if (d_omega_rel.take(rel))
        d_timing.set_omega_rel(rel);

    int i = 0, o = 0;
    while (o < noutput_items && i < ninput_items[0]) {
        // A mu of 2.5 takes in two samples and leaves 0.5 as the fraction for the interpolator.
        while (d_timing.mu > 1.0f && i < ninput_items[0]) {
            mm_sampler(in[i]);
            i++;
        }
        // If the input ran out, no symbol is made here; mu and the delay line keep their state,
        // and the next call resumes at the same instant.
        if (i < ninput_items[0]) {
            const sx_complex interp = d_interp->interpolate(&d_dl[d_dl_idx], d_timing.mu);
            mm_error_tracking(interp);
            phase_error_tracking(interp);
            out[o++] = interp;
        }
    }
    d_seen.store(d_timing);
    consume_each(i);
    return o;
}
