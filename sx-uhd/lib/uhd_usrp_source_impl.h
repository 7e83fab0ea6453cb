#pragma once
// The UHD receive block's implementation.

#include <uhd_usrp_control_impl.h>
#include <uhd_usrp_source.h>

#include <uhd/stream.hpp>
#include <uhd/types/metadata.hpp>

// Receives through a streamer made anew by every start. start, work and
// stop run on the scheduler thread; the control operations on any thread.
class uhd_usrp_source_impl
    : public sigmill::detail::uhd_usrp_control_impl<uhd_usrp_source,
                                                    sigmill::detail::uhd_side::rx> {
  public:
    uhd_usrp_source_impl(const uhd::device_addr_t& device_addr,
                         const uhd::stream_args_t& stream_args);
    ~uhd_usrp_source_impl() override;

    void set_auto_dc_offset(bool enable, size_t chan) override;
    std::vector<sx_complex> finite_acquisition(size_t nsamps) override;
    std::vector<std::vector<sx_complex>> finite_acquisition_v(size_t nsamps) override;

    bool start() override;
    bool stop() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    // Drops what the device has delivered already.
    void flush();

    uhd::rx_streamer::sptr d_rx_stream;
    // The next successful receive tags its first item.
    bool d_tag_now;
    // Samples arrived since the last start: from then on two time-outs in a
    // row end the stream.
    bool d_samples_flowed;
    uhd::rx_metadata_t d_metadata;
    const pmt::pmt_handle d_id;
};
