#pragma once
// The narrow seam between the UHD blocks and the UHD library: the calls the
// blocks make on a device, behind an interface whose real implementation
// wraps uhd::usrp::multi_usrp and which tests replace with a scripted fake.

#include <uhd/stream.hpp>
#include <uhd/types/device_addr.hpp>
#include <uhd/types/dict.hpp>
#include <uhd/types/metadata.hpp>
#include <uhd/types/ranges.hpp>
#include <uhd/types/sensors.hpp>
#include <uhd/types/stream_cmd.hpp>
#include <uhd/types/time_spec.hpp>
#include <uhd/types/tune_request.hpp>
#include <uhd/types/tune_result.hpp>
#include <uhd/usrp/dboard_iface.hpp>
#include <uhd/usrp/multi_usrp.hpp>
#include <uhd/usrp/subdev_spec.hpp>

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sigmill {
namespace detail {

// The side of the radio an operation concerns: the receive block's or the
// transmit block's chains.
enum class uhd_side { rx, tx };

// One device. Operations that take a side call the device's receive-side or
// transmit-side operation of the same kind; the others concern the whole
// device. Arguments and results pass unchanged.
class uhd_device_adapter {
  public:
    virtual ~uhd_device_adapter();

    // Waits up to timeout seconds for an asynchronous message of the device;
    // true when one was written into md.
    virtual bool recv_async_msg(uhd::async_metadata_t& md, double timeout) = 0;

    // The multi-USRP object itself (empty for a stand-in device).
    virtual uhd::usrp::multi_usrp::sptr multi_usrp() = 0;

    // Streaming. The device holds one streamer of a direction at a time.
    virtual uhd::rx_streamer::sptr get_rx_stream(const uhd::stream_args_t& args) = 0;
    virtual uhd::tx_streamer::sptr get_tx_stream(const uhd::stream_args_t& args) = 0;
    virtual void issue_stream_cmd(const uhd::stream_cmd_t& cmd, size_t chan) = 0;

    // One side's chains.
    virtual uhd::dict<std::string, std::string> get_usrp_info(uhd_side s, size_t chan) = 0;
    virtual void set_subdev_spec(uhd_side s, const uhd::usrp::subdev_spec_t& spec,
                                 size_t mboard) = 0;
    virtual uhd::usrp::subdev_spec_t get_subdev_spec(uhd_side s, size_t mboard) = 0;
    virtual void set_rate(uhd_side s, double rate, size_t chan) = 0;
    virtual double get_rate(uhd_side s, size_t chan) = 0;
    virtual uhd::meta_range_t get_rates(uhd_side s, size_t chan) = 0;
    virtual uhd::tune_result_t set_freq(uhd_side s, const uhd::tune_request_t& request,
                                        size_t chan) = 0;
    virtual double get_freq(uhd_side s, size_t chan) = 0;
    virtual uhd::freq_range_t get_freq_range(uhd_side s, size_t chan) = 0;
    virtual void set_gain(uhd_side s, double gain, const std::string& name, size_t chan) = 0;
    virtual double get_gain(uhd_side s, const std::string& name, size_t chan) = 0;
    virtual std::vector<std::string> get_gain_names(uhd_side s, size_t chan) = 0;
    virtual uhd::gain_range_t get_gain_range(uhd_side s, const std::string& name, size_t chan) = 0;
    virtual void set_antenna(uhd_side s, const std::string& ant, size_t chan) = 0;
    virtual std::string get_antenna(uhd_side s, size_t chan) = 0;
    virtual std::vector<std::string> get_antennas(uhd_side s, size_t chan) = 0;
    virtual void set_bandwidth(uhd_side s, double bandwidth, size_t chan) = 0;
    // Receive side only: the automatic DC-offset correction.
    virtual void set_rx_auto_dc_offset(bool enable, size_t chan) = 0;
    virtual void set_dc_offset(uhd_side s, const std::complex<double>& offset, size_t chan) = 0;
    virtual void set_iq_balance(uhd_side s, const std::complex<double>& correction,
                                size_t chan) = 0;
    virtual uhd::sensor_value_t get_sensor(uhd_side s, const std::string& name, size_t chan) = 0;
    virtual std::vector<std::string> get_sensor_names(uhd_side s, size_t chan) = 0;
    virtual uhd::usrp::dboard_iface::sptr get_dboard_iface(uhd_side s, size_t chan) = 0;

    // The whole device.
    virtual uhd::sensor_value_t get_mboard_sensor(const std::string& name, size_t mboard) = 0;
    virtual std::vector<std::string> get_mboard_sensor_names(size_t mboard) = 0;
    virtual void set_time_source(const std::string& source, size_t mboard) = 0;
    virtual std::string get_time_source(size_t mboard) = 0;
    virtual std::vector<std::string> get_time_sources(size_t mboard) = 0;
    virtual void set_clock_source(const std::string& source, size_t mboard) = 0;
    virtual std::string get_clock_source(size_t mboard) = 0;
    virtual std::vector<std::string> get_clock_sources(size_t mboard) = 0;
    virtual double get_master_clock_rate(size_t mboard) = 0;
    virtual void set_master_clock_rate(double rate, size_t mboard) = 0;
    virtual uhd::time_spec_t get_time_now(size_t mboard) = 0;
    virtual uhd::time_spec_t get_time_last_pps(size_t mboard) = 0;
    virtual void set_time_now(const uhd::time_spec_t& time, size_t mboard) = 0;
    virtual void set_time_next_pps(const uhd::time_spec_t& time, size_t mboard) = 0;
    virtual void set_time_unknown_pps(const uhd::time_spec_t& time) = 0;
    virtual void set_command_time(const uhd::time_spec_t& time, size_t mboard) = 0;
    virtual void clear_command_time(size_t mboard) = 0;
    virtual void set_user_register(uint8_t addr, uint32_t data, size_t mboard) = 0;
};

typedef std::shared_ptr<uhd_device_adapter> uhd_device_adapter_sptr;

// How the blocks reach the library: its ABI text and the making of a device.
struct uhd_library {
    std::string (*abi_string)();
    uhd_device_adapter_sptr (*make_device)(const uhd::device_addr_t& device_addr);
};

// The library in use; the real one unless a test installed another. Not
// locked: replace it only while no UHD block is being made.
const uhd_library& uhd_lib();
// Installs lib (not owned; must outlive its use); null puts the real one back.
void set_uhd_library(const uhd_library* lib);

// The first step of every UHD factory: the library's ABI text must be the
// one the module was built against; otherwise std::runtime_error with the
// mismatch report.
void check_uhd_abi();

} // namespace detail
} // namespace sigmill
