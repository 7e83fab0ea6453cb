#pragma once
// The UHD transmit block's implementation.

#include <uhd_usrp_control_impl.h>
#include <uhd_usrp_sink.h>

#include <pending_update.h>
#include <sx_tags.h>

#include <uhd/stream.hpp>
#include <uhd/types/metadata.hpp>

#include <vector>

// Sends through a streamer made anew by every start. start, work and stop
// run on the scheduler thread; the control operations on any thread.
class uhd_usrp_sink_impl
    : public sigmill::detail::uhd_usrp_control_impl<uhd_usrp_sink, sigmill::detail::uhd_side::tx> {
  public:
    uhd_usrp_sink_impl(const uhd::device_addr_t& device_addr,
                       const uhd::stream_args_t& stream_args);
    ~uhd_usrp_sink_impl() override;

    // Sets the rate of all channels and keeps the rate the device reports.
    void set_samp_rate(double rate) override;

    bool start() override;
    bool stop() override;
    int work(int ninput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    // Cuts the send at the first tagged item after the first, or to one item
    // at an end of burst, and applies the first item's tags; n is lowered
    // in place.
    void tag_work(int& n);
    // Sends nothing but the burst flags of the metadata.
    void send_empty();

    uhd::tx_streamer::sptr d_tx_stream;
    uhd::tx_metadata_t d_metadata;
    // Set from any thread by set_samp_rate; taken by work.
    pending_update<double> d_new_samp_rate;
    // Samples per second by which work advances the send time.
    double d_samp_rate;
    std::vector<sx_tag_t> d_tags;
};
