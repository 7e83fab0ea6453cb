#pragma once
// Complex samples to a UHD radio device.

#include <uhd_io_type.h>
#include <uhd_usrp_control.h>

#include <sx_sync_block.h>

#include <uhd/stream.hpp>
#include <uhd/types/device_addr.hpp>

#include <memory>

// A sink with one input stream per device channel, sending the input
// buffers to the device as they are. Bursts follow the tags of input 0:
// "tx_sob" (a boolean) on the first item of a burst, "tx_eob" (a boolean)
// on its last item, "tx_time" ((whole seconds, fractional seconds)) on an
// item that is to go out at that device time; a send never crosses a
// tagged item and the send time runs on by the items sent. start opens a
// burst with an empty start-of-burst packet, stop closes it with an empty
// end-of-burst packet. Besides streaming it controls the device
// (uhd_usrp_control).
class uhd_usrp_sink : virtual public sx_sync_block, public uhd_usrp_control {
  public:
    ~uhd_usrp_sink() override;

  protected:
    uhd_usrp_sink();
};

typedef std::shared_ptr<uhd_usrp_sink> uhd_usrp_sink_sptr;

// Checks the UHD library's ABI and opens the device. The stream arguments
// give the host sample format (its size is the item size) and the channels.
// Where no device matches the address, either form lets UHD's
// uhd::key_error through and makes nothing: a std::runtime_error whose text
// is "LookupError: KeyError: No devices found for ----->\n" followed by the
// address as UHD prints it ("Device Address:\n    type: b200\n" for
// "type=b200").
uhd_usrp_sink_sptr uhd_make_usrp_sink(const uhd::device_addr_t& device_addr,
                                      const uhd::stream_args_t& stream_args);
// The older form: host format from the io type ('f' or 's'), wire format
// "sc16", channels 0 .. num_channels - 1 (one channel for 0).
uhd_usrp_sink_sptr uhd_make_usrp_sink(const uhd::device_addr_t& device_addr,
                                      const sx_uhd::io_type_t& io_type, size_t num_channels);
