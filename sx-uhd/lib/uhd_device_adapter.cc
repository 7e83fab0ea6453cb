#include <uhd_device_adapter.h>

#include <uhd/usrp/multi_usrp.hpp>
#include <uhd/version.hpp>

#include <boost/format.hpp>

#include <stdexcept>

namespace sigmill {
namespace detail {

namespace {

class multi_usrp_adapter : public uhd_device_adapter {
  public:
    explicit multi_usrp_adapter(const uhd::device_addr_t& addr)
        : d_dev(uhd::usrp::multi_usrp::make(addr))
    {
    }

    bool recv_async_msg(uhd::async_metadata_t& md, double timeout) override
    {
        return d_dev->get_device()->recv_async_msg(md, timeout);
    }

  private:
    uhd::usrp::multi_usrp::sptr d_dev;
};

std::string real_abi_string()
{
    return uhd::get_abi_string();
}

uhd_device_adapter_sptr real_make_device(const uhd::device_addr_t& addr)
{
    return std::make_shared<multi_usrp_adapter>(addr);
}

const uhd_library real_library = {real_abi_string, real_make_device};
const uhd_library* current = &real_library;

} // namespace

uhd_device_adapter::~uhd_device_adapter() = default;

const uhd_library& uhd_lib()
{
    return *current;
}

void set_uhd_library(const uhd_library* lib)
{
    current = lib ? lib : &real_library;
}

void check_uhd_abi()
{
    const std::string built = UHD_VERSION_ABI_STRING;
    const std::string found = uhd_lib().abi_string();
    if (found == built)
        return;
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
