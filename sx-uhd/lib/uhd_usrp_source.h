#pragma once
// Complex samples from a UHD radio device.

#include <uhd_io_type.h>
#include <uhd_usrp_control.h>

#include <sx_sync_block.h>
#include <sx_types.h>

#include <uhd/stream.hpp>
#include <uhd/types/device_addr.hpp>

#include <memory>
#include <vector>

// A source with one output stream per device channel, receiving straight
// into the output buffers. The first item after every start and after every
// overflow carries an "rx_time" tag whose value is the device time of that
// item: (whole seconds as an unsigned 64-bit integer, fractional seconds as
// a double). Besides streaming it controls the device (uhd_usrp_control)
// and captures fixed sample counts outside any flow graph.
class uhd_usrp_source : virtual public sx_sync_block, public uhd_usrp_control {
  public:
    ~uhd_usrp_source() override;

    // Automatic DC-offset correction of the receive chain on or off.
    virtual void set_auto_dc_offset(bool enable, size_t chan) = 0;

    // Receives nsamps samples of the single channel, streamed 0.1 s after
    // the device's current time; fewer when the receive ends early.
    // std::runtime_error on a block with several channels.
    virtual std::vector<sx_complex> finite_acquisition(size_t nsamps) = 0;
    // The same for every channel, one vector per channel.
    virtual std::vector<std::vector<sx_complex>> finite_acquisition_v(size_t nsamps) = 0;

  protected:
    uhd_usrp_source();
};

typedef std::shared_ptr<uhd_usrp_source> uhd_usrp_source_sptr;

// Checks the UHD library's ABI and opens the device. The stream arguments
// give the host sample format (its size is the item size) and the channels.
// Where no device matches the address, either form lets UHD's
// uhd::key_error through and makes nothing: a std::runtime_error whose text
// is "LookupError: KeyError: No devices found for ----->\n" followed by the
// address as UHD prints it ("Device Address:\n    type: b200\n" for
// "type=b200").
uhd_usrp_source_sptr uhd_make_usrp_source(const uhd::device_addr_t& device_addr,
                                          const uhd::stream_args_t& stream_args);
// The older form: host format from the io type ('f' or 's'), wire format
// "sc16", channels 0 .. num_channels - 1 (one channel for 0).
uhd_usrp_source_sptr uhd_make_usrp_source(const uhd::device_addr_t& device_addr,
                                          const sx_uhd::io_type_t& io_type, size_t num_channels);
