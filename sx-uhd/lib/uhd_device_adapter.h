#pragma once
// The narrow seam between the UHD blocks and the UHD library: the calls the
// blocks make on a device, behind an interface whose real implementation
// wraps uhd::usrp::multi_usrp and which tests replace with a scripted fake.

#include <uhd/types/device_addr.hpp>
#include <uhd/types/metadata.hpp>

#include <memory>
#include <string>

namespace sigmill {
namespace detail {

// One device.
class uhd_device_adapter {
  public:
    virtual ~uhd_device_adapter();

    // Waits up to timeout seconds for an asynchronous message of the device;
    // true when one was written into md.
    virtual bool recv_async_msg(uhd::async_metadata_t& md, double timeout) = 0;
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
