/*
 * Passes the input of a sink block to the estimator held in d_slot, whose mutex keeps the work
 * thread and the application's setters apart. The constructor sets up the slot, work updates the
 * estimator under the slot's lock, and set_msg_nsample changes a separate atomic that needs no
 * lock.
 */
#include "digital_probe_mpsk_snr_est_c.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

digital_probe_mpsk_snr_est_c_sptr digital_make_probe_mpsk_snr_est_c(snr_est_type_t type,
                                                                    int msg_nsample, double alpha)
{
    return std::dynamic_pointer_cast<digital_probe_mpsk_snr_est_c>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_probe_mpsk_snr_est_c(type, msg_nsample, alpha)));
}

digital_probe_mpsk_snr_est_c::digital_probe_mpsk_snr_est_c(snr_est_type_t type, int msg_nsample,
                                                           double alpha)
    : sx_sync_block("probe_mpsk_snr_est_c", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(0, 0, 0)),
      d_slot("digital_probe_mpsk_snr_est_c"), d_msg_nsample(msg_nsample)
{
    // The weight goes first, so that set_type builds the estimator with it; a bad alpha is also
    // reported ahead of an unknown type.
    d_slot.set_alpha(alpha);
    d_slot.set_type(type);
    set_history(2);
}

void digital_probe_mpsk_snr_est_c::set_msg_nsample(int n)
{
    if (n <= 0)
        throw std::invalid_argument("digital_probe_mpsk_snr_est_c: msg_nsamples can't be <= 0\n");
    d_msg_nsample.store(n, std::memory_order_relaxed);
}

int digital_probe_mpsk_snr_est_c::work(int noutput_items, std::vector<const void*>& input_items,
                                       std::vector<void*>&)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    // Held until return: set_type on another thread would otherwise destroy the estimator in the
    // middle of update.
    std::unique_lock<std::mutex> guard = d_slot.lock();
    if (digital_impl_mpsk_snr_est* est = d_slot.estimator())
        return est->update(noutput_items, in);
    return noutput_items;
}
