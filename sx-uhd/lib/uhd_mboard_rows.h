#pragma once
// The whole-device operations that the device adapter and the device-control
// table both pass straight on to the device below them.

#include <uhd/types/sensors.hpp>
#include <uhd/types/time_spec.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sigmill {
namespace detail {

// Implements those operations of Interface by calling the operation of the
// same name, with the same arguments, on the device that d_dev points to
// (a multi-USRP object under the adapter, the adapter under the control
// table) and returning its result.
template <class Interface, class DevicePtr> class uhd_mboard_rows : public Interface {
  public:
    uhd::sensor_value_t get_mboard_sensor(const std::string& name, size_t mboard) override
    {
        return d_dev->get_mboard_sensor(name, mboard);
    }
    std::vector<std::string> get_mboard_sensor_names(size_t mboard) override
    {
        return d_dev->get_mboard_sensor_names(mboard);
    }
    void set_time_source(const std::string& source, size_t mboard) override
    {
        d_dev->set_time_source(source, mboard);
    }
    std::string get_time_source(size_t mboard) override { return d_dev->get_time_source(mboard); }
    std::vector<std::string> get_time_sources(size_t mboard) override
    {
        return d_dev->get_time_sources(mboard);
    }
    void set_clock_source(const std::string& source, size_t mboard) override
    {
        d_dev->set_clock_source(source, mboard);
    }
    std::string get_clock_source(size_t mboard) override { return d_dev->get_clock_source(mboard); }
    std::vector<std::string> get_clock_sources(size_t mboard) override
    {
        return d_dev->get_clock_sources(mboard);
    }
    uhd::time_spec_t get_time_now(size_t mboard) override { return d_dev->get_time_now(mboard); }
    uhd::time_spec_t get_time_last_pps(size_t mboard) override
    {
        return d_dev->get_time_last_pps(mboard);
    }
    void set_time_now(const uhd::time_spec_t& time, size_t mboard) override
    {
        d_dev->set_time_now(time, mboard);
    }
    void set_time_unknown_pps(const uhd::time_spec_t& time) override
    {
        d_dev->set_time_unknown_pps(time);
    }
    void set_command_time(const uhd::time_spec_t& time, size_t mboard) override
    {
        d_dev->set_command_time(time, mboard);
    }
    void clear_command_time(size_t mboard) override { d_dev->clear_command_time(mboard); }
    void set_user_register(uint8_t addr, uint32_t data, size_t mboard) override
    {
        d_dev->set_user_register(addr, data, mboard);
    }

  protected:
    explicit uhd_mboard_rows(DevicePtr dev) : d_dev(std::move(dev)) {}

    const DevicePtr d_dev;
};

} // namespace detail
} // namespace sigmill
