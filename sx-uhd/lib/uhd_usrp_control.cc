/*
 * Turns the older factories' sample types and clock settings into what the device takes: stream
 * arguments, item sizes and source names. The functions keep no state. A setting with no
 * counterpart throws, and the callers work these values out before they touch the device.
 */
#include <uhd_usrp_control.h>
#include <uhd_usrp_control_impl.h>

#include <uhd/convert.hpp>

#include <stdexcept>

uhd_usrp_control::~uhd_usrp_control() = default;

namespace sx_uhd {

// Sizes cover both parts of a complex item: COMPLEX_FLOAT32 is 2 x 4 = 8 bytes, COMPLEX_INT16 is 2
// x 2 = 4.
io_type_t::io_type_t(tid_t t)
    : size(t == COMPLEX_FLOAT64   ? 16
           : t == COMPLEX_FLOAT32 ? 8
           : t == COMPLEX_INT16   ? 4
                                  : 2),
      tid(t)
{
}

io_type_t::io_type_t(size_t s) : size(s), tid(CUSTOM_TYPE) {}

clock_config_t::clock_config_t() : ref_source(REF_INT), pps_source(PPS_SMA), pps_polarity(PPS_POS)
{
}

clock_config_t clock_config_t::external()
{
    clock_config_t c;
    c.ref_source = REF_SMA;
    return c;
}

// Keeps the PPS_SMA default, so set_clock_config then selects the clock source "internal" but the
// time source "external".
clock_config_t clock_config_t::internal()
{
    return clock_config_t();
}

} // namespace sx_uhd

namespace sigmill {
namespace detail {

size_t uhd_channel_count(const uhd::stream_args_t& args)
{
    // An empty list still means one stream, as UHD then uses channel 0.
    return args.channels.empty() ? 1 : args.channels.size();
}

int uhd_item_size(const uhd::stream_args_t& args)
{
    return static_cast<int>(uhd::convert::get_bytes_per_item(args.cpu_format));
}

uhd::stream_args_t uhd_stream_args(const sx_uhd::io_type_t& io_type, size_t num_channels)
{
    uhd::stream_args_t args;
    switch (io_type.tid) {
    case sx_uhd::io_type_t::COMPLEX_FLOAT32:
        args.cpu_format = "fc32";
        break;
    case sx_uhd::io_type_t::COMPLEX_INT16:
        args.cpu_format = "sc16";
        break;
    default:
        throw std::runtime_error("only complex float and shorts known to work");
    }
    args.otw_format = "sc16";
    args.args = uhd::device_addr_t("");
    // A count of 2 gives channels 0 and 1; a count of 0 leaves the list empty, which
    // uhd_channel_count reads as one stream.
    for (size_t chan = 0; chan < num_channels; chan++)
        args.channels.push_back(chan);
    return args;
}

std::string uhd_clock_source_name(const sx_uhd::clock_config_t& config)
{
    switch (config.ref_source) {
    case sx_uhd::clock_config_t::REF_INT:
        return "internal";
    case sx_uhd::clock_config_t::REF_SMA:
        return "external";
    case sx_uhd::clock_config_t::REF_MIMO:
        return "mimo";
    default:
        throw std::invalid_argument("set_clock_config: no clock source for this reference");
    }
}

std::string uhd_time_source_name(const sx_uhd::clock_config_t& config)
{
    switch (config.pps_source) {
    case sx_uhd::clock_config_t::PPS_INT:
        return "internal";
    case sx_uhd::clock_config_t::PPS_SMA:
        return "external";
    case sx_uhd::clock_config_t::PPS_MIMO:
        return "mimo";
    default:
        throw std::invalid_argument("set_clock_config: no time source for this pulse source");
    }
}

} // namespace detail
} // namespace sigmill
