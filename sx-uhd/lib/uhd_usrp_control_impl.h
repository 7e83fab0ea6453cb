#pragma once
// What the UHD receive and transmit blocks share: the device-control table
// over the device adapter, the stream arguments and the start-time state.

#include <uhd_device_adapter.h>
#include <uhd_io_type.h>
#include <uhd_mboard_rows.h>
#include <uhd_usrp_control.h>

#include <pending_update.h>

#include <uhd/stream.hpp>

#include <atomic>
#include <string>

namespace sigmill {
namespace detail {

// Number of streams of the block: the channel list's length, 1 for an empty list.
size_t uhd_channel_count(const uhd::stream_args_t& args);
// Bytes per item of the host sample format.
int uhd_item_size(const uhd::stream_args_t& args);
// Stream arguments of the older factories: host format "fc32" for 'f' and
// "sc16" for 's' (std::runtime_error otherwise), wire format "sc16", no
// extra arguments, channels 0 .. num_channels - 1.
uhd::stream_args_t uhd_stream_args(const sx_uhd::io_type_t& io_type, size_t num_channels);
// The device's clock and time source names of a clock configuration.
std::string uhd_clock_source_name(const sx_uhd::clock_config_t& config);
std::string uhd_time_source_name(const sx_uhd::clock_config_t& config);

// Implements the control table for the side S on top of Interface (the
// receive or the transmit block's public class). The most derived class
// builds the virtual sx_sync_block base.
template <class Interface, uhd_side S>
class uhd_usrp_control_impl : public uhd_mboard_rows<Interface, uhd_device_adapter_sptr> {
  public:
    // Clearing stream-now before the time is handed over means that a start
    // which takes the time also sees the flag cleared.
    void set_start_time(const uhd::time_spec_t& time) override
    {
        d_stream_now.store(false);
        d_start_time.set(time);
    }

    uhd::dict<std::string, std::string> get_usrp_info(size_t chan) override
    {
        return d_dev->get_usrp_info(S, chan);
    }
    void set_subdev_spec(const std::string& spec, size_t mboard) override
    {
        d_dev->set_subdev_spec(S, uhd::usrp::subdev_spec_t(spec), mboard);
    }
    std::string get_subdev_spec(size_t mboard) override
    {
        return d_dev->get_subdev_spec(S, mboard).to_string();
    }
    void set_samp_rate(double rate) override { d_dev->set_rate(S, rate, ALL); }
    double get_samp_rate() override { return d_dev->get_rate(S, 0); }
    uhd::meta_range_t get_samp_rates() override { return d_dev->get_rates(S, 0); }
    uhd::tune_result_t set_center_freq(uhd::tune_request_t request, size_t chan) override
    {
        return d_dev->set_freq(S, request, chan);
    }
    double get_center_freq(size_t chan) override { return d_dev->get_freq(S, chan); }
    uhd::freq_range_t get_freq_range(size_t chan) override
    {
        return d_dev->get_freq_range(S, chan);
    }
    void set_gain(double gain, size_t chan) override
    {
        d_dev->set_gain(S, gain, uhd::usrp::multi_usrp::ALL_GAINS, chan);
    }
    void set_gain(double gain, const std::string& name, size_t chan) override
    {
        d_dev->set_gain(S, gain, name, chan);
    }
    double get_gain(size_t chan) override
    {
        return d_dev->get_gain(S, uhd::usrp::multi_usrp::ALL_GAINS, chan);
    }
    double get_gain(const std::string& name, size_t chan) override
    {
        return d_dev->get_gain(S, name, chan);
    }
    std::vector<std::string> get_gain_names(size_t chan) override
    {
        return d_dev->get_gain_names(S, chan);
    }
    uhd::gain_range_t get_gain_range(size_t chan) override
    {
        return d_dev->get_gain_range(S, uhd::usrp::multi_usrp::ALL_GAINS, chan);
    }
    uhd::gain_range_t get_gain_range(const std::string& name, size_t chan) override
    {
        return d_dev->get_gain_range(S, name, chan);
    }
    void set_antenna(const std::string& ant, size_t chan) override
    {
        d_dev->set_antenna(S, ant, chan);
    }
    std::string get_antenna(size_t chan) override { return d_dev->get_antenna(S, chan); }
    std::vector<std::string> get_antennas(size_t chan) override
    {
        return d_dev->get_antennas(S, chan);
    }
    void set_bandwidth(double bandwidth, size_t chan) override
    {
        d_dev->set_bandwidth(S, bandwidth, chan);
    }
    void set_dc_offset(const std::complex<double>& offset, size_t chan) override
    {
        d_dev->set_dc_offset(S, offset, chan);
    }
    void set_iq_balance(const std::complex<double>& correction, size_t chan) override
    {
        d_dev->set_iq_balance(S, correction, chan);
    }
    uhd::sensor_value_t get_sensor(const std::string& name, size_t chan) override
    {
        return d_dev->get_sensor(S, name, chan);
    }
    std::vector<std::string> get_sensor_names(size_t chan) override
    {
        return d_dev->get_sensor_names(S, chan);
    }

    void set_clock_config(const sx_uhd::clock_config_t& config, size_t mboard) override
    {
        // Both names are worked out first, so a refused configuration sets nothing.
        const std::string clock = uhd_clock_source_name(config);
        const std::string time = uhd_time_source_name(config);
        d_dev->set_clock_source(clock, mboard);
        d_dev->set_time_source(time, mboard);
    }
    double get_clock_rate(size_t mboard) override { return d_dev->get_master_clock_rate(mboard); }
    void set_clock_rate(double rate, size_t mboard) override
    {
        d_dev->set_master_clock_rate(rate, mboard);
    }
    void set_time_next_pps(const uhd::time_spec_t& time) override
    {
        d_dev->set_time_next_pps(time, ALL);
    }
    uhd::usrp::dboard_iface::sptr get_dboard_iface(size_t chan) override
    {
        return d_dev->get_dboard_iface(S, chan);
    }
    uhd::usrp::multi_usrp::sptr get_device() override { return d_dev->multi_usrp(); }

  protected:
    // Every channel, every motherboard.
    static constexpr size_t ALL = size_t(-1);

    // The device is made before the block's own state.
    uhd_usrp_control_impl(const uhd::device_addr_t& device_addr,
                          const uhd::stream_args_t& stream_args)
        : uhd_mboard_rows<Interface, uhd_device_adapter_sptr>(uhd_lib().make_device(device_addr)),
          d_stream_args(stream_args), d_nchan(uhd_channel_count(stream_args)),
          d_stream_now(d_nchan == 1)
    {
    }

    // The start time the next start is to use, when one was set since the
    // last start; clears it.
    bool take_start_time(uhd::time_spec_t& time) { return d_start_time.take(time); }
    bool stream_now() const { return d_stream_now.load(); }

    const uhd::stream_args_t d_stream_args;
    const size_t d_nchan;

  private:
    // Written by set_start_time from any thread, read by start on the
    // scheduler thread.
    std::atomic<bool> d_stream_now;
    pending_update<uhd::time_spec_t> d_start_time;

  protected:
    using uhd_mboard_rows<Interface, uhd_device_adapter_sptr>::d_dev;
};

} // namespace detail
} // namespace sigmill
