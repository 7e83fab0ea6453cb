#pragma once
// The device-control operations that the UHD receive and transmit blocks
// share.

#include <uhd_clock_config.h>

#include <uhd/types/dict.hpp>
#include <uhd/types/ranges.hpp>
#include <uhd/types/sensors.hpp>
#include <uhd/types/time_spec.hpp>
#include <uhd/types/tune_request.hpp>
#include <uhd/types/tune_result.hpp>
#include <uhd/usrp/dboard_iface.hpp>
#include <uhd/usrp/multi_usrp.hpp>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

// Control of the device behind a UHD block. Each operation but
// set_start_time and get_device forwards to the multi-USRP object with its
// arguments unchanged and returns the device's result unchanged; those that
// take a channel concern the block's own side of the radio (the receive
// block's receive chains, the transmit block's transmit chains), the others
// the whole device. Called from any thread, also while the graph runs.
class uhd_usrp_control {
  public:
    virtual ~uhd_usrp_control();

    // Streaming begins at this device time on the next start only; every
    // later start is timed (0.1 s after the device time for the receive
    // block, 0.01 s for the transmit block) instead of streaming at once.
    virtual void set_start_time(const uhd::time_spec_t& time) = 0;

    virtual uhd::dict<std::string, std::string> get_usrp_info(size_t chan) = 0;
    virtual void set_subdev_spec(const std::string& spec, size_t mboard) = 0;
    virtual std::string get_subdev_spec(size_t mboard) = 0;
    // For all channels.
    virtual void set_samp_rate(double rate) = 0;
    // Of channel 0.
    virtual double get_samp_rate() = 0;
    virtual uhd::meta_range_t get_samp_rates() = 0;
    virtual uhd::tune_result_t set_center_freq(uhd::tune_request_t request, size_t chan) = 0;
    virtual double get_center_freq(size_t chan) = 0;
    virtual uhd::freq_range_t get_freq_range(size_t chan) = 0;
    // Overall gain of the chain.
    virtual void set_gain(double gain, size_t chan) = 0;
    // One named gain element.
    virtual void set_gain(double gain, const std::string& name, size_t chan) = 0;
    virtual double get_gain(size_t chan) = 0;
    virtual double get_gain(const std::string& name, size_t chan) = 0;
    virtual std::vector<std::string> get_gain_names(size_t chan) = 0;
    virtual uhd::gain_range_t get_gain_range(size_t chan) = 0;
    virtual uhd::gain_range_t get_gain_range(const std::string& name, size_t chan) = 0;
    virtual void set_antenna(const std::string& ant, size_t chan) = 0;
    virtual std::string get_antenna(size_t chan) = 0;
    virtual std::vector<std::string> get_antennas(size_t chan) = 0;
    virtual void set_bandwidth(double bandwidth, size_t chan) = 0;
    virtual void set_dc_offset(const std::complex<double>& offset, size_t chan) = 0;
    virtual void set_iq_balance(const std::complex<double>& correction, size_t chan) = 0;
    virtual uhd::sensor_value_t get_sensor(const std::string& name, size_t chan) = 0;
    virtual std::vector<std::string> get_sensor_names(size_t chan) = 0;

    virtual uhd::sensor_value_t get_mboard_sensor(const std::string& name, size_t mboard) = 0;
    virtual std::vector<std::string> get_mboard_sensor_names(size_t mboard) = 0;
    // Sets the clock and time sources that the configuration names.
    virtual void set_clock_config(const sx_uhd::clock_config_t& config, size_t mboard) = 0;
    virtual void set_time_source(const std::string& source, size_t mboard) = 0;
    virtual std::string get_time_source(size_t mboard) = 0;
    virtual std::vector<std::string> get_time_sources(size_t mboard) = 0;
    virtual void set_clock_source(const std::string& source, size_t mboard) = 0;
    virtual std::string get_clock_source(size_t mboard) = 0;
    virtual std::vector<std::string> get_clock_sources(size_t mboard) = 0;
    // The master clock rate.
    virtual double get_clock_rate(size_t mboard) = 0;
    virtual void set_clock_rate(double rate, size_t mboard) = 0;
    virtual uhd::time_spec_t get_time_now(size_t mboard) = 0;
    virtual uhd::time_spec_t get_time_last_pps(size_t mboard) = 0;
    virtual void set_time_now(const uhd::time_spec_t& time, size_t mboard) = 0;
    // On every motherboard.
    virtual void set_time_next_pps(const uhd::time_spec_t& time) = 0;
    virtual void set_time_unknown_pps(const uhd::time_spec_t& time) = 0;
    virtual void set_command_time(const uhd::time_spec_t& time, size_t mboard) = 0;
    virtual void clear_command_time(size_t mboard) = 0;
    virtual uhd::usrp::dboard_iface::sptr get_dboard_iface(size_t chan) = 0;
    // The multi-USRP object itself.
    virtual uhd::usrp::multi_usrp::sptr get_device() = 0;
    virtual void set_user_register(uint8_t addr, uint32_t data, size_t mboard) = 0;
};
