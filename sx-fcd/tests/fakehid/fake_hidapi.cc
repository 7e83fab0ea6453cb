// An emulated FunCube Dongle in place of hidapi, preloaded into a program:
// while SX_FAKE_HID_LOG names a file, one dongle is listed, every report
// written is appended to that file as a line of hex bytes (the command and
// the four bytes after it), and every command is answered with its echo
// and status 1. Without the variable no dongle is listed.

#include <hidapi/hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char fake_path[] = "fake-fcd";
hid_device_info fake_info;
int fake_token;
unsigned char last_command;

const char* log_name()
{
    return std::getenv("SX_FAKE_HID_LOG");
}

} // namespace

extern "C" {

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    if (!log_name())
        return nullptr;
    std::memset(&fake_info, 0, sizeof(fake_info));
    fake_info.path = fake_path;
    fake_info.vendor_id = vendor_id;
    fake_info.product_id = product_id;
    return &fake_info;
}

void hid_free_enumeration(hid_device_info*) {}

hid_device* hid_open_path(const char* path)
{
    if (!path || std::strcmp(path, fake_path) != 0)
        return nullptr;
    return reinterpret_cast<hid_device*>(&fake_token);
}

int hid_write(hid_device*, const unsigned char* data, size_t length)
{
    if (length < 6)
        return -1;
    last_command = data[1];
    if (FILE* f = std::fopen(log_name(), "a")) {
        std::fprintf(f, "%02X %02X %02X %02X %02X\n", data[1], data[2], data[3], data[4], data[5]);
        std::fclose(f);
    }
    return int(length);
}

int hid_read_timeout(hid_device*, unsigned char* data, size_t length, int)
{
    if (length < 2)
        return -1;
    std::memset(data, 0, length);
    data[0] = last_command;
    data[1] = 1;
    return int(length);
}

void hid_close(hid_device*) {}

} // extern "C"
