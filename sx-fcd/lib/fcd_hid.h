#pragma once
// The hidapi calls of the FunCube Dongle layer, behind a replaceable table
// so that tests can script a dongle.

#include <hidapi/hidapi.h>

#include <cstddef>

namespace sigmill {
namespace detail {

struct fcd_hid_calls {
    hid_device_info* (*enumerate)(unsigned short vendor_id, unsigned short product_id);
    void (*free_enumeration)(hid_device_info* devs);
    hid_device* (*open_path)(const char* path);
    int (*write)(hid_device* dev, const unsigned char* data, size_t length);
    int (*read_timeout)(hid_device* dev, unsigned char* data, size_t length, int milliseconds);
    void (*close)(hid_device* dev);
};

// The table in use. Not locked: replace it only while no call runs.
const fcd_hid_calls& fcd_hid();
// Installs calls (not owned; must outlive its use); null puts hidapi's back.
void set_fcd_hid(const fcd_hid_calls* calls);

// How long a reply is awaited before the exchange counts as unanswered.
constexpr int FCD_REPLY_TIMEOUT_MS = 1000;

} // namespace detail
} // namespace sigmill
