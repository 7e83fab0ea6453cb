#include <fcd.h>

#include <fcd_hid.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sigmill {
namespace detail {

namespace {

const fcd_hid_calls hidapi_calls = {hid_enumerate, hid_free_enumeration, hid_open_path,
                                    hid_write,     hid_read_timeout,     hid_close};
const fcd_hid_calls* current = &hidapi_calls;

} // namespace

const fcd_hid_calls& fcd_hid()
{
    return *current;
}

void set_fcd_hid(const fcd_hid_calls* calls)
{
    current = calls ? calls : &hidapi_calls;
}

} // namespace detail
} // namespace sigmill

namespace {

using sigmill::detail::fcd_hid;

constexpr unsigned short FCD_VENDOR_ID = 0x04D8;
constexpr unsigned short FCD_PRODUCT_ID = 0xFB56;
constexpr size_t REPORT = 65;
constexpr size_t MAX_PAYLOAD = 63;

constexpr uint8_t FCD_CMD_QUERY = 1;
constexpr uint8_t FCD_CMD_BL_RESET = 8;
constexpr uint8_t FCD_CMD_BL_ERASE = 24;
constexpr uint8_t FCD_CMD_BL_SET_BYTE_ADDR = 25;
constexpr uint8_t FCD_CMD_BL_GET_BYTE_ADDR_RANGE = 26;
constexpr uint8_t FCD_CMD_BL_WRITE_FLASH_BLOCK = 27;
constexpr uint8_t FCD_CMD_BL_READ_FLASH_BLOCK = 28;
constexpr uint8_t FCD_CMD_APP_SET_FREQ_KHZ = 100;
constexpr uint8_t FCD_CMD_APP_SET_FREQ_HZ = 101;
constexpr uint8_t FCD_CMD_APP_RESET = 255;
constexpr size_t BLOCK = 48;

// The first dongle hidapi lists, open for the lifetime of one call.
class dongle {
  public:
    dongle() : d_dev(nullptr)
    {
        hid_device_info* devs = fcd_hid().enumerate(FCD_VENDOR_ID, FCD_PRODUCT_ID);
        if (!devs)
            return;
        char* path = devs->path ? strdup(devs->path) : nullptr;
        fcd_hid().free_enumeration(devs);
        if (!path)
            return;
        d_dev = fcd_hid().open_path(path);
        free(path);
    }
    ~dongle()
    {
        if (d_dev)
            fcd_hid().close(d_dev);
    }
    dongle(const dongle&) = delete;
    dongle& operator=(const dongle&) = delete;

    bool open() const { return d_dev != nullptr; }

    // Sends command with the payload from byte 2; for a command that is
    // answered, reads the reply (0xCC where nothing came) and tells whether
    // it is good: the command echoed and status 1.
    bool exchange(uint8_t command, const uint8_t* payload = nullptr, size_t n = 0, size_t at = 2,
                  bool answered = true)
    {
        unsigned char out[REPORT] = {0};
        out[1] = command;
        if (n > 0)
            std::memcpy(out + at, payload, std::min(n, REPORT - at));
        fcd_hid().write(d_dev, out, REPORT);
        if (!answered)
            return false;
        std::memset(reply, 0xCC, REPORT);
        // A dongle that stays silent (0) or fails (-1) gives a bad reply.
        const int got =
            fcd_hid().read_timeout(d_dev, reply, REPORT, sigmill::detail::FCD_REPLY_TIMEOUT_MS);
        return got > 0 && reply[0] == command && reply[1] == 1;
    }

    unsigned char reply[REPORT];

  private:
    hid_device* d_dev;
};

void put_le(uint8_t* p, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The query: the mode the reply's text names, on an open dongle.
fcdMode query(dongle& d)
{
    if (!d.exchange(FCD_CMD_QUERY))
        return fcdModeNone;
    if (std::memcmp(d.reply + 2, "FCDBL", 5) == 0)
        return fcdModeBootloader;
    if (std::memcmp(d.reply + 2, "FCDAPP", 6) == 0)
        return fcdModeApplication;
    return fcdModeNone;
}

// The query, copying n characters of the application's reply from byte
// `from` into text, zero-terminated; other modes leave text alone.
fcdMode query_text(char* text, size_t from, size_t n)
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    fcdMode m = query(d);
    if (m == fcdModeApplication) {
        std::memcpy(text, d.reply + from, n);
        text[n] = 0;
    }
    return m;
}

// An application command's outcome.
fcdMode app_result(bool good)
{
    return good ? fcdModeApplication : fcdModeBootloader;
}

// The flash range and the starting address, before the firmware blocks;
// false on a bad reply.
bool begin_flash(dongle& d, uint32_t* first, uint32_t* bound)
{
    if (!d.exchange(FCD_CMD_BL_GET_BYTE_ADDR_RANGE))
        return false;
    *first = get_le32(d.reply + 2);
    *bound = get_le32(d.reply + 6);
    uint8_t addr[4];
    put_le(addr, *first, 4);
    return d.exchange(FCD_CMD_BL_SET_BYTE_ADDR, addr, 4);
}

// The image from the first flash address, in 48-byte blocks; a short last
// piece is padded with 0xFF (erased flash) so that every byte is written.
// A block always writes 48 bytes (the command has no length), so false when
// the last block, padding included, would reach past the flash bound: the
// image does not fit in whole blocks of the device's range.
bool image_blocks(const char* image, int64_t size, uint32_t first, uint32_t bound,
                  std::vector<std::vector<uint8_t>>* blocks)
{
    const int64_t n = size - int64_t(first);
    if (n > 0 && int64_t(first) + (n + int64_t(BLOCK) - 1) / int64_t(BLOCK) * int64_t(BLOCK) >
                     int64_t(bound))
        return false;
    for (int64_t a = first; a < size; a += int64_t(BLOCK)) {
        std::vector<uint8_t> b(BLOCK, 0xFF);
        std::memcpy(b.data(), image + a, size_t(std::min<int64_t>(int64_t(BLOCK), size - a)));
        blocks->push_back(std::move(b));
    }
    return true;
}

} // namespace

fcdMode fcdGetMode()
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    return query(d);
}

fcdMode fcdGetFwVerStr(char* text)
{
    return query_text(text, 9, 5);
}

fcdMode fcdGetCaps(unsigned char* caps)
{
    caps[0] = 0;
    caps[1] = 0;
    dongle d;
    if (!d.open())
        return fcdModeNone;
    fcdMode m = query(d);
    if (m == fcdModeApplication) {
        caps[0] = d.reply[21] == '1' ? 1 : 0;
        caps[1] = std::memcmp(d.reply + 23, "No blk", 6) == 0 ? 0 : 1;
    }
    return m;
}

fcdMode fcdGetCapsStr(char* text)
{
    return query_text(text, 2, 27);
}

fcdMode fcdAppReset()
{
    dongle d;
    if (d.open())
        d.exchange(FCD_CMD_APP_RESET, nullptr, 0, 2, false);
    return fcdModeNone;
}

fcdMode fcdAppSetFreqkHz(int freq_khz)
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    uint8_t p[3];
    put_le(p, static_cast<uint32_t>(freq_khz), 3);
    return app_result(d.exchange(FCD_CMD_APP_SET_FREQ_KHZ, p, 3));
}

fcdMode fcdAppSetFreq(int freq_hz)
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    uint8_t p[4];
    put_le(p, static_cast<uint32_t>(freq_hz), 4);
    return app_result(d.exchange(FCD_CMD_APP_SET_FREQ_HZ, p, 4));
}

fcdMode fcdAppSetParam(uint8_t command, const uint8_t* data, uint8_t length)
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    return app_result(d.exchange(command, data, std::min<size_t>(length, MAX_PAYLOAD)));
}

fcdMode fcdAppGetParam(uint8_t command, uint8_t* data, uint8_t length)
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    const bool good = d.exchange(command);
    std::memcpy(data, d.reply + 2, std::min<size_t>(length, MAX_PAYLOAD));
    return app_result(good);
}

fcdMode fcdBlReset()
{
    dongle d;
    if (d.open())
        d.exchange(FCD_CMD_BL_RESET, nullptr, 0, 2, false);
    return fcdModeNone;
}

fcdMode fcdBlErase()
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    return d.exchange(FCD_CMD_BL_ERASE) ? fcdModeBootloader : fcdModeApplication;
}

fcdMode fcdBlWriteFirmware(const char* image, int64_t size)
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    uint32_t first = 0, bound = 0;
    std::vector<std::vector<uint8_t>> blocks;
    if (!begin_flash(d, &first, &bound) || !image_blocks(image, size, first, bound, &blocks))
        return fcdModeApplication;
    for (const std::vector<uint8_t>& b : blocks) {
        // Byte 2 is not significant; the block goes in bytes 3 to 50.
        if (!d.exchange(FCD_CMD_BL_WRITE_FLASH_BLOCK, b.data(), BLOCK, 3))
            return fcdModeApplication;
    }
    return fcdModeBootloader;
}

fcdMode fcdBlVerifyFirmware(const char* image, int64_t size)
{
    dongle d;
    if (!d.open())
        return fcdModeNone;
    uint32_t first = 0, bound = 0;
    std::vector<std::vector<uint8_t>> blocks;
    if (!begin_flash(d, &first, &bound) || !image_blocks(image, size, first, bound, &blocks))
        return fcdModeApplication;
    for (const std::vector<uint8_t>& b : blocks) {
        if (!d.exchange(FCD_CMD_BL_READ_FLASH_BLOCK) ||
            std::memcmp(d.reply + 2, b.data(), BLOCK) != 0)
            return fcdModeApplication;
    }
    return fcdModeBootloader;
}
