/*
 * Puts UHD's multi_usrp behind the uhd_device_adapter interface and holds the switch that decides
 * which UHD library the callers get. Methods that exist for both directions take a uhd_side and
 * forward to the receive or transmit call of the device. Callers reach the library through
 * uhd_lib(), a small table with the ABI string and the device maker, which set_uhd_library can
 * replace. check_uhd_abi reads the same table and belongs before make_device, so that a mismatched
 * library is reported before a device is opened.
 */
#include <uhd_device_adapter.h>
#include <uhd_mboard_rows.h>

#include <uhd/usrp/multi_usrp.hpp>
#include <uhd/version.hpp>

#include <boost/format.hpp>

#include <stdexcept>

namespace sigmill {
namespace detail {

namespace {

// Forwards to the device pointer d_dev, which the base class receives from the constructor.
// Interface methods that are not overridden here have to come from that base, or the class could
// not be instantiated.
class multi_usrp_adapter : public uhd_mboard_rows<uhd_device_adapter, uhd::usrp::multi_usrp::sptr> {
  public:
    // make throws when it finds no device, and then no adapter comes into being; the exception
    // passes through real_make_device to its caller.
    explicit multi_usrp_adapter(const uhd::device_addr_t& addr)
        : uhd_mboard_rows(uhd::usrp::multi_usrp::make(addr))
    {
    }

    bool recv_async_msg(uhd::async_metadata_t& md, double timeout) override
    {
        // Asynchronous messages are read from the underlying device object. False means that
        // timeout seconds passed without a message, and md then holds nothing to use; a caller can
        // wait in short slices and look at a stop flag in between.
        return d_dev->get_device()->recv_async_msg(md, timeout);
    }

    // Shares ownership: the device stays open while a caller keeps this pointer, even after the
    // adapter is gone.
    uhd::usrp::multi_usrp::sptr multi_usrp() override { return d_dev; }

    // The streamers have different types for the two directions, so these are two methods and not
    // one with a side.
    uhd::rx_streamer::sptr get_rx_stream(const uhd::stream_args_t& args) override
    {
        return d_dev->get_rx_stream(args);
    }
    uhd::tx_streamer::sptr get_tx_stream(const uhd::stream_args_t& args) override
    {
        return d_dev->get_tx_stream(args);
    }
    // Stream commands start and stop reception only, so there is no side to choose.
    void issue_stream_cmd(const uhd::stream_cmd_t& cmd, size_t chan) override
    {
        d_dev->issue_stream_cmd(cmd, chan);
    }

    uhd::dict<std::string, std::string> get_usrp_info(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_usrp_rx_info(chan) : d_dev->get_usrp_tx_info(chan);
    }
    void set_subdev_spec(uhd_side s, const uhd::usrp::subdev_spec_t& spec, size_t mboard) override
    {
        // Both arms are void calls, so the conditional works as a plain statement; the setters
        // below use the same form. Subdevice specs belong to a motherboard, hence mboard and not a
        // channel.
        rx(s) ? d_dev->set_rx_subdev_spec(spec, mboard) : d_dev->set_tx_subdev_spec(spec, mboard);
    }
    uhd::usrp::subdev_spec_t get_subdev_spec(uhd_side s, size_t mboard) override
    {
        return rx(s) ? d_dev->get_rx_subdev_spec(mboard) : d_dev->get_tx_subdev_spec(mboard);
    }
    void set_rate(uhd_side s, double rate, size_t chan) override
    {
        // The device may settle on a nearby rate that it supports; get_rate tells the one in
        // force.
        rx(s) ? d_dev->set_rx_rate(rate, chan) : d_dev->set_tx_rate(rate, chan);
    }
    double get_rate(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_rate(chan) : d_dev->get_tx_rate(chan);
    }
    uhd::meta_range_t get_rates(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_rates(chan) : d_dev->get_tx_rates(chan);
    }
    uhd::tune_result_t set_freq(uhd_side s, const uhd::tune_request_t& request,
                                size_t chan) override
    {
        // The result tells how the request was split between the RF and DSP stages and what was
        // reached, which can differ from the target.
        return rx(s) ? d_dev->set_rx_freq(request, chan) : d_dev->set_tx_freq(request, chan);
    }
    double get_freq(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_freq(chan) : d_dev->get_tx_freq(chan);
    }
    uhd::freq_range_t get_freq_range(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_freq_range(chan) : d_dev->get_tx_freq_range(chan);
    }
    void set_gain(uhd_side s, double gain, const std::string& name, size_t chan) override
    {
        // name selects one gain element of the channel; get_gain_names lists the ones that exist
        // for a side.
        rx(s) ? d_dev->set_rx_gain(gain, name, chan) : d_dev->set_tx_gain(gain, name, chan);
    }
    double get_gain(uhd_side s, const std::string& name, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_gain(name, chan) : d_dev->get_tx_gain(name, chan);
    }
    std::vector<std::string> get_gain_names(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_gain_names(chan) : d_dev->get_tx_gain_names(chan);
    }
    uhd::gain_range_t get_gain_range(uhd_side s, const std::string& name, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_gain_range(name, chan) : d_dev->get_tx_gain_range(name, chan);
    }
    void set_antenna(uhd_side s, const std::string& ant, size_t chan) override
    {
        rx(s) ? d_dev->set_rx_antenna(ant, chan) : d_dev->set_tx_antenna(ant, chan);
    }
    std::string get_antenna(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_antenna(chan) : d_dev->get_tx_antenna(chan);
    }
    std::vector<std::string> get_antennas(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_antennas(chan) : d_dev->get_tx_antennas(chan);
    }
    void set_bandwidth(uhd_side s, double bandwidth, size_t chan) override
    {
        rx(s) ? d_dev->set_rx_bandwidth(bandwidth, chan) : d_dev->set_tx_bandwidth(bandwidth, chan);
    }
    void set_rx_auto_dc_offset(bool enable, size_t chan) override
    {
        // The bool picks the overload that switches automatic correction on or off. A complex
        // argument would pick the one that sets a fixed offset, which set_dc_offset uses.
        d_dev->set_rx_dc_offset(enable, chan);
    }
    void set_dc_offset(uhd_side s, const std::complex<double>& offset, size_t chan) override
    {
        rx(s) ? d_dev->set_rx_dc_offset(offset, chan) : d_dev->set_tx_dc_offset(offset, chan);
    }
    void set_iq_balance(uhd_side s, const std::complex<double>& correction, size_t chan) override
    {
        rx(s) ? d_dev->set_rx_iq_balance(correction, chan)
              : d_dev->set_tx_iq_balance(correction, chan);
    }
    uhd::sensor_value_t get_sensor(uhd_side s, const std::string& name, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_sensor(name, chan) : d_dev->get_tx_sensor(name, chan);
    }
    std::vector<std::string> get_sensor_names(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_sensor_names(chan) : d_dev->get_tx_sensor_names(chan);
    }
    uhd::usrp::dboard_iface::sptr get_dboard_iface(uhd_side s, size_t chan) override
    {
        return rx(s) ? d_dev->get_rx_dboard_iface(chan) : d_dev->get_tx_dboard_iface(chan);
    }

    // The master clock belongs to a motherboard and serves both directions, so neither this nor
    // its setter takes a side.
    double get_master_clock_rate(size_t mboard) override
    {
        return d_dev->get_master_clock_rate(mboard);
    }
    void set_master_clock_rate(double rate, size_t mboard) override
    {
        d_dev->set_master_clock_rate(rate, mboard);
    }
    void set_time_next_pps(const uhd::time_spec_t& time, size_t mboard) override
    {
        // Returns at once; the time is latched at the next pulse, so a read before that still
        // gives the old time.
        d_dev->set_time_next_pps(time, mboard);
    }

  private:
    // Any value other than uhd_side::rx counts as transmit.
    static bool rx(uhd_side s) { return s == uhd_side::rx; }
};

std::string real_abi_string()
{
    // The string comes from the library loaded at run time, unlike the macro in check_uhd_abi,
    // which is fixed when this code is compiled.
    return uhd::get_abi_string();
}

uhd_device_adapter_sptr real_make_device(const uhd::device_addr_t& addr)
{
    return std::make_shared<multi_usrp_adapter>(addr);
}

// The entries are filled by position: the ABI string first, then the device maker.
const uhd_library real_library = {real_abi_string, real_make_device};
// A plain pointer without a lock, so the library should be chosen before other threads ask for it.
const uhd_library* current = &real_library;

} // namespace

uhd_device_adapter::~uhd_device_adapter() = default;

const uhd_library& uhd_lib()
{
    return *current;
}

// Null brings back the real library. Only the pointer is kept, so the table behind it must live
// for as long as it is in use.
void set_uhd_library(const uhd_library* lib)
{
    current = lib ? lib : &real_library;
}

void check_uhd_abi()
{
    const std::string built = UHD_VERSION_ABI_STRING;
    // Asked through uhd_lib(), so a replaced library is checked by the string it reports itself.
    const std::string found = uhd_lib().abi_string();
    if (found == built)
        return;
    // The strings must match exactly. The message names the ABI of the build first and the one
    // found second, in the order of the arguments after the format.
    throw std::runtime_error(str(boost::format("\nSX-UHD detected ABI compatibility mismatch with "
                                               "UHD library.\n"
                                               "SX-UHD was build against ABI: %s,\n"
                                               "but UHD library reports ABI: %s\n"
                                               "Suggestion: install an ABI compatible version of "
                                               "UHD,\n"
                                               "or rebuild SX-UHD component against this ABI "
                                               "version.\n") %
                                 built % found));
}

} // namespace detail
} // namespace sigmill
