// The FunCube Dongle command layer against a scripted dongle behind the
// layer's hidapi table, and against hidapi itself with no dongle attached.

#include <fcd.h>
#include <fcd_hid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using sigmill::detail::fcd_hid_calls;
using sigmill::detail::set_fcd_hid;

// The scripted dongle: every report written is kept; the reply to a
// command comes from `answer` (none when it returns false).
struct fake_dongle {
    bool present = true;
    bool opens = true;
    int nopen = 0;
    int nclose = 0;
    std::vector<std::vector<unsigned char>> written;
    std::vector<int> read_timeouts;
    std::function<bool(const std::vector<unsigned char>&, unsigned char*)> answer;
    std::vector<unsigned char> flash = std::vector<unsigned char>(4096, 0);
    bool past_bound = false;
};

fake_dongle* fd = nullptr;
hid_device_info the_info;
char the_path[] = "1-1:1.0";
int token;

hid_device_info* fake_enumerate(unsigned short vendor, unsigned short product)
{
    if (!fd->present || vendor != 0x04D8 || product != 0xFB56)
        return nullptr;
    std::memset(&the_info, 0, sizeof(the_info));
    the_info.path = the_path;
    return &the_info;
}
void fake_free(hid_device_info*) {}
hid_device* fake_open(const char* path)
{
    if (!fd->opens || std::string(path) != the_path)
        return nullptr;
    fd->nopen++;
    return reinterpret_cast<hid_device*>(&token);
}
int fake_write(hid_device*, const unsigned char* data, size_t length)
{
    fd->written.emplace_back(data, data + length);
    return int(length);
}
int fake_read(hid_device*, unsigned char* data, size_t length, int ms)
{
    fd->read_timeouts.push_back(ms);
    EXPECT_EQ(65u, length);
    if (fd->answer && fd->answer(fd->written.back(), data))
        return 65;
    return 0;
}
void fake_close(hid_device*)
{
    fd->nclose++;
}

const fcd_hid_calls fake_calls = {fake_enumerate, fake_free, fake_open,
                                  fake_write,     fake_read, fake_close};

// A good reply to the command with the text from byte 2.
void reply_text(const std::vector<unsigned char>& cmd, unsigned char* r, const std::string& t)
{
    r[0] = cmd[1];
    r[1] = 1;
    std::memcpy(r + 2, t.data(), t.size());
}

class Fcd : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fd = &d_dongle;
        set_fcd_hid(&fake_calls);
    }
    void TearDown() override
    {
        set_fcd_hid(nullptr);
        EXPECT_EQ(d_dongle.nopen, d_dongle.nclose);
        fd = nullptr;
    }
    fake_dongle d_dongle;
};

// An application's identification: "FCDAPP 18.09 Brd 1.0 No blk" laid out
// so that the version sits at bytes 9 to 13, the bias flag at byte 21 and
// the block text at bytes 23 to 28.
const std::string app_id = "FCDAPP 18.09 Brd 0.1 No blk";

TEST_F(Fcd, ModeFollowsTheIdentificationText)
{
    struct mode_case {
        std::string text;
        bool good;
        fcdMode mode;
    };
    const mode_case cases[] = {{"FCDAPP 18.09", true, fcdModeApplication},
                               {"FCDBL", true, fcdModeBootloader},
                               {"FCDxx", true, fcdModeNone},
                               {"FCDAPP", false, fcdModeNone}};
    for (const mode_case& c : cases) {
        d_dongle.answer = [&](const std::vector<unsigned char>& cmd, unsigned char* r) {
            reply_text(cmd, r, c.text);
            if (!c.good)
                r[1] = 0;
            return true;
        };
        d_dongle.written.clear();
        EXPECT_EQ(c.mode, fcdGetMode()) << c.text;
        ASSERT_EQ(1u, d_dongle.written.size());
        EXPECT_EQ(65u, d_dongle.written[0].size());
        EXPECT_EQ(0, d_dongle.written[0][0]);
        EXPECT_EQ(1, d_dongle.written[0][1]);
    }
    // A reply never read is waited for only so long, and is bad even when
    // the buffer happens to hold a good one.
    d_dongle.answer = nullptr;
    EXPECT_EQ(fcdModeNone, fcdGetMode());
    EXPECT_EQ(sigmill::detail::FCD_REPLY_TIMEOUT_MS, d_dongle.read_timeouts.back());
    d_dongle.answer = [](const std::vector<unsigned char>& cmd, unsigned char* r) {
        reply_text(cmd, r, "FCDAPP");
        return false;
    };
    EXPECT_EQ(fcdModeNone, fcdGetMode());
}

TEST_F(Fcd, TextsAndCapabilitiesInApplicationMode)
{
    d_dongle.answer = [](const std::vector<unsigned char>& cmd, unsigned char* r) {
        reply_text(cmd, r, app_id);
        return true;
    };
    char ver[6] = "xxxxx";
    EXPECT_EQ(fcdModeApplication, fcdGetFwVerStr(ver));
    EXPECT_STREQ(app_id.substr(7, 5).c_str(), ver);
    char caps_text[28];
    EXPECT_EQ(fcdModeApplication, fcdGetCapsStr(caps_text));
    EXPECT_EQ(app_id, std::string(caps_text));
    unsigned char caps[2] = {7, 7};
    EXPECT_EQ(fcdModeApplication, fcdGetCaps(caps));
    EXPECT_EQ(1, caps[0]); // byte 21 is '1'
    EXPECT_EQ(0, caps[1]); // "No blk"
    d_dongle.answer = [](const std::vector<unsigned char>& cmd, unsigned char* r) {
        reply_text(cmd, r, "FCDAPP 18.09 Brd 0.0 Blk 2");
        return true;
    };
    EXPECT_EQ(fcdModeApplication, fcdGetCaps(caps));
    EXPECT_EQ(0, caps[0]);
    EXPECT_EQ(1, caps[1]);
}

TEST_F(Fcd, BootloaderModeLeavesTheBuffersAlone)
{
    d_dongle.answer = [](const std::vector<unsigned char>& cmd, unsigned char* r) {
        reply_text(cmd, r, "FCDBL 1.0");
        return true;
    };
    char ver[6] = "xxxxx";
    EXPECT_EQ(fcdModeBootloader, fcdGetFwVerStr(ver));
    EXPECT_STREQ("xxxxx", ver);
    char text[28] = "untouched";
    EXPECT_EQ(fcdModeBootloader, fcdGetCapsStr(text));
    EXPECT_STREQ("untouched", text);
    unsigned char caps[2] = {7, 7};
    EXPECT_EQ(fcdModeBootloader, fcdGetCaps(caps));
    EXPECT_EQ(0, caps[0]);
    EXPECT_EQ(0, caps[1]);
}

TEST_F(Fcd, TuningPayloadsAreLittleEndian)
{
    d_dongle.answer = [](const std::vector<unsigned char>& cmd, unsigned char* r) {
        r[0] = cmd[1];
        r[1] = 1;
        return true;
    };
    EXPECT_EQ(fcdModeApplication, fcdAppSetFreqkHz(100000));
    EXPECT_EQ(100, d_dongle.written.back()[1]);
    EXPECT_EQ((std::vector<unsigned char>{0xA0, 0x86, 0x01}),
              std::vector<unsigned char>(d_dongle.written.back().begin() + 2,
                                         d_dongle.written.back().begin() + 5));
    EXPECT_EQ(fcdModeApplication, fcdAppSetFreq(100000000));
    EXPECT_EQ(101, d_dongle.written.back()[1]);
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0xE1, 0xF5, 0x05}),
              std::vector<unsigned char>(d_dongle.written.back().begin() + 2,
                                         d_dongle.written.back().begin() + 6));
}

TEST_F(Fcd, ParametersSetAndGet)
{
    d_dongle.answer = [](const std::vector<unsigned char>& cmd, unsigned char* r) {
        r[0] = cmd[1];
        r[1] = 1;
        for (int i = 0; i < 63; i++)
            r[2 + i] = static_cast<unsigned char>(i + 1);
        return true;
    };
    const uint8_t dc[4] = {1, 2, 3, 4};
    EXPECT_EQ(fcdModeApplication, fcdAppSetParam(106, dc, 4));
    EXPECT_EQ((std::vector<unsigned char>{106, 1, 2, 3, 4}),
              std::vector<unsigned char>(d_dongle.written.back().begin() + 1,
                                         d_dongle.written.back().begin() + 6));
    // A length beyond the report is cut to the 63 bytes it holds.
    std::vector<uint8_t> big(255, 9);
    EXPECT_EQ(fcdModeApplication, fcdAppSetParam(110, big.data(), 255));
    EXPECT_EQ(std::vector<unsigned char>(63, 9),
              std::vector<unsigned char>(d_dongle.written.back().begin() + 2,
                                         d_dongle.written.back().end()));
    std::vector<uint8_t> got(255, 0);
    EXPECT_EQ(fcdModeApplication, fcdAppGetParam(111, got.data(), 255));
    for (int i = 0; i < 63; i++)
        EXPECT_EQ(i + 1, got[size_t(i)]);
    EXPECT_EQ(0, got[63]);
    // An echo of another code is a bad reply; a missing one leaves 0xCC.
    d_dongle.answer = [](const std::vector<unsigned char>& cmd, unsigned char* r) {
        r[0] = static_cast<unsigned char>(cmd[1] + 1);
        r[1] = 1;
        return true;
    };
    EXPECT_EQ(fcdModeBootloader, fcdAppSetParam(114, dc, 1));
    d_dongle.answer = nullptr;
    uint8_t two[2] = {0, 0};
    EXPECT_EQ(fcdModeBootloader, fcdAppGetParam(111, two, 2));
    EXPECT_EQ(0xCC, two[0]);
    EXPECT_EQ(0xCC, two[1]);
}

TEST_F(Fcd, ResetsSendTheirCommandAndReadNothing)
{
    d_dongle.answer = [](const std::vector<unsigned char>&, unsigned char*) {
        ADD_FAILURE() << "a reset reads a reply";
        return false;
    };
    EXPECT_EQ(0, fcdAppReset());
    EXPECT_EQ(255, d_dongle.written.back()[1]);
    EXPECT_EQ(0, fcdBlReset());
    EXPECT_EQ(8, d_dongle.written.back()[1]);
    EXPECT_TRUE(d_dongle.read_timeouts.empty());
}

// A boot loader with flash from 0x100 below `bound` (4 blocks on) that
// writes and reads 48-byte blocks at a moving address. Flash bytes at and
// past the bound are not the image's: a block that reaches them marks
// `past_bound`.
void bootloader(fake_dongle& d, bool bad_erase = false, uint32_t bound = 0x100 + 4 * 48)
{
    d.answer = [&d, bad_erase, bound](const std::vector<unsigned char>& cmd, unsigned char* r) {
        static uint32_t addr = 0;
        r[0] = cmd[1];
        r[1] = 1;
        switch (cmd[1]) {
        case 24:
            if (bad_erase)
                r[1] = 0;
            break;
        case 25:
            addr = uint32_t(cmd[2]) | uint32_t(cmd[3]) << 8 | uint32_t(cmd[4]) << 16 |
                   uint32_t(cmd[5]) << 24;
            break;
        case 26: {
            const uint32_t first = 0x100;
            std::memcpy(r + 2, &first, 4);
            std::memcpy(r + 6, &bound, 4);
            break;
        }
        case 27:
            if (addr + 48 > bound)
                d.past_bound = true;
            std::memcpy(d.flash.data() + addr, cmd.data() + 3, 48);
            addr += 48;
            break;
        case 28:
            std::memcpy(r + 2, d.flash.data() + addr, 48);
            addr += 48;
            break;
        default:
            r[1] = 0;
        }
        return true;
    };
}

TEST_F(Fcd, FirmwareIsWrittenAndVerifiedInBlocksWithAPaddedLastPiece)
{
    bootloader(d_dongle);
    EXPECT_EQ(fcdModeBootloader, fcdBlErase());
    struct image_case {
        size_t size; // from flash address 0
        size_t blocks;
    };
    // On a block boundary, and 20 bytes past one.
    const image_case cases[] = {{0x100 + 2 * 48, 2}, {0x100 + 2 * 48 + 20, 3}};
    for (const image_case& c : cases) {
        std::fill(d_dongle.flash.begin(), d_dongle.flash.end(), 0);
        std::vector<char> image(c.size);
        for (size_t i = 0; i < image.size(); i++)
            image[i] = static_cast<char>(i * 7 + 3);
        d_dongle.written.clear();
        EXPECT_EQ(fcdModeBootloader, fcdBlWriteFirmware(image.data(), int64_t(image.size())));
        std::vector<int> codes;
        for (const auto& w : d_dongle.written)
            codes.push_back(w[1]);
        std::vector<int> want = {26, 25};
        want.insert(want.end(), c.blocks, 27);
        EXPECT_EQ(want, codes) << c.size;
        const size_t n = c.size - 0x100;
        EXPECT_EQ(0, std::memcmp(d_dongle.flash.data() + 0x100, image.data() + 0x100, n));
        // The padding of a short last piece is erased flash.
        for (size_t i = n; i < c.blocks * 48; i++)
            EXPECT_EQ(0xFF, d_dongle.flash[0x100 + i]) << i;
        EXPECT_EQ(fcdModeBootloader, fcdBlVerifyFirmware(image.data(), int64_t(image.size())));
        // Every byte counts, the last piece's too.
        image.back() ^= 1;
        EXPECT_EQ(fcdModeApplication, fcdBlVerifyFirmware(image.data(), int64_t(image.size())));
        image.back() ^= 1;
        image[0x100 + 50] ^= 1;
        EXPECT_EQ(fcdModeApplication, fcdBlVerifyFirmware(image.data(), int64_t(image.size())));
    }
    // An image past the flash bound is refused before any block.
    std::vector<char> large(0x100 + 10 * 48, 1);
    d_dongle.written.clear();
    EXPECT_EQ(fcdModeApplication, fcdBlWriteFirmware(large.data(), int64_t(large.size())));
    EXPECT_EQ(2u, d_dongle.written.size());
    EXPECT_EQ(fcdModeApplication, fcdBlVerifyFirmware(large.data(), int64_t(large.size())));
}

// A flash range of 4 blocks and 20 bytes: a block cannot be cut short (the
// write command always carries 48 bytes), so an image that reaches into the
// last 20 bytes is refused before any block; one that ends before them is
// written with its last block padded.
TEST_F(Fcd, FirmwareNeverWritesPastAFlashBoundOffTheBlockGrid)
{
    const uint32_t first = 0x100, bound = first + 4 * 48 + 20;
    bootloader(d_dongle, false, bound);
    struct image_case {
        uint32_t end; // the image's size, from flash address 0
        fcdMode result;
        size_t blocks;
    };
    const image_case cases[] = {
        {first + 3 * 48 + 20, fcdModeBootloader, 4}, // padded last block ends before the bound
        {first + 4 * 48, fcdModeBootloader, 4},      // ends on the last whole block
        {first + 4 * 48 + 1, fcdModeApplication, 0}, // one byte into the short tail
        {bound - 1, fcdModeApplication, 0},          {bound, fcdModeApplication, 0},
    };
    for (const image_case& c : cases) {
        std::fill(d_dongle.flash.begin(), d_dongle.flash.end(), 0);
        d_dongle.past_bound = false;
        std::vector<char> image(c.end);
        for (size_t i = 0; i < image.size(); i++)
            image[i] = static_cast<char>(i * 5 + 1);
        d_dongle.written.clear();
        EXPECT_EQ(c.result, fcdBlWriteFirmware(image.data(), int64_t(image.size()))) << c.end;
        EXPECT_FALSE(d_dongle.past_bound) << c.end;
        size_t blocks = 0;
        for (const auto& w : d_dongle.written)
            blocks += w[1] == 27;
        EXPECT_EQ(c.blocks, blocks) << c.end;
        for (size_t a = bound; a < d_dongle.flash.size(); a++)
            ASSERT_EQ(0, d_dongle.flash[a]) << c.end << " at " << a;
        if (c.result == fcdModeBootloader) {
            EXPECT_EQ(
                0, std::memcmp(d_dongle.flash.data() + first, image.data() + first, c.end - first));
        }
        // Verification takes the same images and refuses the same ones.
        EXPECT_EQ(c.result, fcdBlVerifyFirmware(image.data(), int64_t(image.size()))) << c.end;
    }
}

TEST_F(Fcd, BadBootloaderRepliesReportTheOtherMode)
{
    bootloader(d_dongle, true);
    EXPECT_EQ(fcdModeApplication, fcdBlErase());
    d_dongle.answer = nullptr;
    std::vector<char> image(1000);
    EXPECT_EQ(fcdModeApplication, fcdBlWriteFirmware(image.data(), 1000));
    EXPECT_EQ(fcdModeApplication, fcdBlVerifyFirmware(image.data(), 1000));
}

TEST_F(Fcd, NoDongleOrAFailedOpenSendsNothing)
{
    for (bool present : {false, true}) {
        d_dongle.present = present;
        d_dongle.opens = false;
        unsigned char caps[2] = {5, 5};
        char text[28] = "untouched";
        EXPECT_EQ(fcdModeNone, fcdGetMode());
        EXPECT_EQ(fcdModeNone, fcdGetCaps(caps));
        EXPECT_EQ(fcdModeNone, fcdGetCapsStr(text));
        EXPECT_EQ(fcdModeNone, fcdAppSetFreq(1));
        EXPECT_EQ(fcdModeNone, fcdBlErase());
        EXPECT_EQ(0, caps[0]);
        EXPECT_EQ(0, caps[1]);
        EXPECT_STREQ("untouched", text);
        EXPECT_TRUE(d_dongle.written.empty());
    }
}

TEST(FcdHidapi, WithoutADongleEveryFunctionReturnsNone)
{
    unsigned char caps[2] = {5, 5};
    char ver[6] = "xxxxx";
    char text[28] = "untouched";
    uint8_t data[4] = {1, 2, 3, 4};
    std::vector<char> image(200);
    EXPECT_EQ(fcdModeNone, fcdGetMode());
    EXPECT_EQ(fcdModeNone, fcdGetFwVerStr(ver));
    EXPECT_EQ(fcdModeNone, fcdGetCaps(caps));
    EXPECT_EQ(fcdModeNone, fcdGetCapsStr(text));
    EXPECT_EQ(fcdModeNone, fcdAppReset());
    EXPECT_EQ(fcdModeNone, fcdAppSetFreqkHz(100000));
    EXPECT_EQ(fcdModeNone, fcdAppSetFreq(100000000));
    EXPECT_EQ(fcdModeNone, fcdAppSetParam(110, data, 1));
    EXPECT_EQ(fcdModeNone, fcdAppGetParam(110, data, 4));
    EXPECT_EQ(fcdModeNone, fcdBlReset());
    EXPECT_EQ(fcdModeNone, fcdBlErase());
    EXPECT_EQ(fcdModeNone, fcdBlWriteFirmware(image.data(), 200));
    EXPECT_EQ(fcdModeNone, fcdBlVerifyFirmware(image.data(), 200));
    EXPECT_EQ(0, caps[0]);
    EXPECT_EQ(0, caps[1]);
    EXPECT_STREQ("xxxxx", ver);
    EXPECT_STREQ("untouched", text);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint8_t>(data, data + 4));
}

} // namespace
