#pragma once
// The clock configuration that the UHD blocks' set_clock_config takes.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

namespace sx_uhd {

// Where a motherboard takes its reference clock and its pulse per second
// from, as UHD's clock configuration of old named them. set_clock_config
// sets the device's clock source ("internal", "external", "mimo") from
// ref_source and its time source from pps_source; the polarity has no
// counterpart in the device's sources and is not passed on.
struct clock_config_t {
    enum ref_source_t {
        REF_AUTO = 'a', // no clock source of its own: refused
        REF_INT = 'i',
        REF_SMA = 's',
        REF_MIMO = 'm',
    } ref_source;
    enum pps_source_t {
        PPS_INT = 'i',
        PPS_SMA = 's',
        PPS_MIMO = 'm',
    } pps_source;
    enum pps_polarity_t {
        PPS_NEG = 'n',
        PPS_POS = 'p',
    } pps_polarity;

    clock_config_t();

    // Reference and pulse per second from the SMA connectors.
    static clock_config_t external();
    // The board's own reference and time.
    static clock_config_t internal();
};

} // namespace sx_uhd
