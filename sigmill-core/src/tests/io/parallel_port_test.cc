// The parallel-port classes. Build and CI machines have no parallel port,
// so no real port is driven here: the driver requests go through the
// replaceable system-call table to a model of the driver, the hardware
// classes run on a model of the port, and only the missing-device and
// refused-mode paths meet the real kernel.

#include "fake_port.h"
#include "io_test_support.h"

#include <i2c_bbio_pp.h>
#include <i2c_bitbang.h>
#include <microtune_4702.h>
#include <microtune_4702_eval_board.h>
#include <microtune_4937.h>
#include <microtune_4937_eval_board.h>
#include <ppio_ppdev.h>
#include <sdr_1000_base.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <linux/ppdev.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using sxtest::fake_port;
using sxtest::port_access;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The driver as a test sees it: three raw registers and a log of
// (request, value); one request can be made to fail.
struct fake_driver {
    // Path of the latest fake_open call, recorded even when that open is told to fail.
    std::string opened;
    // Nonzero makes fake_open fail with this errno; zero lets it succeed.
    int open_errno = 0;
    // Register contents as the driver holds them, before ppio_ppdev undoes the inverted bits. A
    // test sets them to stage a read and inspects them after a write.
    unsigned char data = 0, control = 0, status = 0;
    std::vector<std::pair<unsigned long, int>> log;
    // Request code that fake_ioctl refuses with EIO; the default 0 matches none of the requests
    // used here.
    unsigned long failing = 0;
    // Descriptor last given to fake_close, or -1 while nothing has been closed.
    int closed = -1;
};
// The fakes below are plain functions with no context argument, so they reach the running test's
// state through this pointer. It is null outside a PpdevFixture test, and calling a fake then
// would dereference null.
fake_driver* driver = nullptr;

int fake_open(const char* path, int flags)
{
    driver->opened = path;
    EXPECT_EQ(O_RDWR, flags);
    if (driver->open_errno) {
        errno = driver->open_errno;
        return -1;
    }
    // A made-up descriptor. fake_ioctl checks that it comes back unchanged, and fake_close records
    // it, so a test can tell that this very descriptor was closed.
    return 1000;
}

int fake_ioctl(int fd, unsigned long request, void* arg)
{
    EXPECT_EQ(1000, fd);
    // Stays -1 for requests that carry no value, which is how PPCLAIM and PPRELEASE show up in the
    // log.
    int value = -1;
    unsigned char* b = static_cast<unsigned char*>(arg);
    // The mode argument is an int while the register requests pass a single byte, so it is read
    // through its own type. This comes before the failure check so that a refused PPSETMODE is
    // still logged with its mode.
    if (request == PPSETMODE)
        value = *static_cast<int*>(arg);
    // A refused request is logged but returns before the switch, so it neither changes a register
    // nor fills the caller's byte.
    if (request == driver->failing) {
        driver->log.push_back({request, value});
        errno = EIO;
        return -1;
    }
    switch (request) {
    case PPWDATA:
        driver->data = *b;
        value = *b;
        break;
    case PPRDATA:
        *b = driver->data;
        value = *b;
        break;
    case PPWCONTROL:
        driver->control = *b;
        value = *b;
        break;
    case PPRCONTROL:
        *b = driver->control;
        value = *b;
        break;
    case PPRSTATUS:
        *b = driver->status;
        value = *b;
        break;
    }
    // PPSETMODE, PPCLAIM and PPRELEASE match no case above and arrive here directly: they succeed
    // and leave only a log entry.
    driver->log.push_back({request, value});
    return 0;
}

int fake_close(int fd)
{
    driver->closed = fd;
    return 0;
}

// Routes ppio_ppdev's system calls to a fake_driver for the test's lifetime.
class PpdevFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The pointer is set before the fakes are installed, and TearDown undoes the two steps in
        // reverse, so the table does not lead to a fake while the pointer is null.
        driver = &d;
        d_old = ppio_ppdev::set_system_calls({fake_open, fake_ioctl, fake_close});
    }
    void TearDown() override
    {
        ppio_ppdev::set_system_calls(d_old);
        driver = nullptr;
    }
    fake_driver d;
    // The table that was in force before SetUp. The table is shared by all ppio_ppdev objects, so
    // leaving the fakes in it would affect later tests in the same process.
    ppio_ppdev::system_calls d_old;
};

// Hardware classes on a fake port handed out by make_ppio.
class PortFixture : public ::testing::Test {
  protected:
    // Must stay declared above the factory: members are initialised in declaration order, and the
    // factory's initialiser reads this pointer.
    std::shared_ptr<fake_port> port = std::make_shared<fake_port>();
    sxtest::scoped_port_factory factory{port};
};

// The bytes an i2c master was asked to write.
class recording_i2c : public i2c {
  public:
    // One entry per write call: the address as the caller gave it, unshifted, and a copy of the
    // bytes, since the caller's buffer may be gone by the time a test looks.
    std::vector<std::pair<int, std::vector<int>>> writes;
    // What write returns. Setting it to false plays a device that does not acknowledge; the call
    // is recorded all the same.
    bool answer = true;
    bool write(int addr, const unsigned char* buf, int n) override
    {
        writes.push_back({addr, std::vector<int>(buf, buf + n)});
        return answer;
    }
    int read(int, unsigned char*, int) override { return -1; }
};

} // namespace

TEST_F(PpdevFixture, OpensTheNumberedDeviceAndSetsCompatibilityMode)
{
    ppio_ppdev p(3);
    EXPECT_EQ("/dev/parport3", d.opened);
    // A single entry means that construction sends the mode request and nothing else. Claiming the
    // port is left to lock().
    ASSERT_EQ(1u, d.log.size()) << "no claim";
    EXPECT_EQ(PPSETMODE, d.log[0].first);
    EXPECT_EQ(256, d.log[0].second);
    // make_ppio goes through the same system-call table, so the fake sees its open too.
    auto viaFactory = make_ppio(0);
    EXPECT_EQ("/dev/parport0", d.opened);
}

TEST_F(PpdevFixture, RegistersCrossWithTheInvertedBits)
{
    ppio_ppdev p(0);
    // Drops the PPSETMODE entry left by the constructor, so the expected list below starts at the
    // first register access.
    d.log.clear();
    p.write_data(0xA5);
    // Control bits 0, 1 and 3 are inverted on the way through, which is an exclusive-or with 0x0B.
    // Writing 0x00 therefore stores 0x0B, and a raw 0x0B reads back as 0x00.
    p.write_control(0x00);
    d.control = 0x0B;
    EXPECT_EQ(0x00, p.read_control());
    // Only status bit 7 is inverted: raw 0x80 becomes 0x00 and raw 0x7F becomes 0xFF.
    d.status = 0x80;
    EXPECT_EQ(0x00, p.read_status());
    d.status = 0x7F;
    EXPECT_EQ(0xFF, p.read_status());
    // With all eight bits set, a signed byte would come back as -1 instead of 255.
    d.data = 0xFF;
    EXPECT_EQ(255, p.read_data()) << "zero-extended";
    p.lock();
    p.unlock();
    // The log holds raw driver values, not what the caller saw. The first status read is listed as
    // 0x80 although read_status returned 0x00.
    std::vector<std::pair<unsigned long, int>> want{
        {PPWDATA, 0xA5},   {PPWCONTROL, 0x0B}, {PPRCONTROL, 0x0B}, {PPRSTATUS, 0x80},
        {PPRSTATUS, 0x7F}, {PPRDATA, 0xFF},    {PPCLAIM, -1},      {PPRELEASE, -1},
    };
    EXPECT_EQ(want, d.log);
}

TEST_F(PpdevFixture, EachFailedRequestReportsAndRaises)
{
    // The name serves twice: it is the whole text of the exception and also the middle part of the
    // line on stderr.
    struct Case {
        unsigned long request;
        const char* name;
        std::function<void(ppio&)> call;
    } cases[] = {
        {PPWDATA, "PPWDATA", [](ppio& p) { p.write_data(1); }},
        {PPRDATA, "PPRDATA", [](ppio& p) { p.read_data(); }},
        {PPWCONTROL, "PPWCONTROL", [](ppio& p) { p.write_control(1); }},
        {PPRCONTROL, "PPRCONTROL", [](ppio& p) { p.read_control(); }},
        {PPRSTATUS, "PPRSTATUS", [](ppio& p) { p.read_status(); }},
        {PPCLAIM, "PPCLAIM", [](ppio& p) { p.lock(); }},
        {PPRELEASE, "PPRELEASE", [](ppio& p) { p.unlock(); }},
    };
    // Built while no request is failing, because its constructor needs PPSETMODE to succeed. The
    // same object then serves all the cases, so a failed request must leave it usable for the next
    // one.
    ppio_ppdev p(0);
    for (const Case& c : cases) {
        d.failing = c.request;
        CaptureStderr();
        EXPECT_EQ(c.name, sxtest::error_text<std::runtime_error>([&] { c.call(p); }));
        EXPECT_EQ(std::string("ppio_ppdev: ") + c.name + ": Input/output error\n",
                  GetCapturedStderr());
    }
    // Here the constructor itself throws. C++ runs no destructor for an object whose constructor
    // failed, so the constructor has to close the descriptor before the exception leaves. p is
    // still alive at this point, so the recorded close can only come from q.
    d.failing = PPSETMODE;
    CaptureStderr();
    EXPECT_EQ("PPSETMODE", sxtest::error_text<std::runtime_error>([] { ppio_ppdev q(1); }));
    EXPECT_EQ("ppio_ppdev: PPSETMODE: Input/output error\n", GetCapturedStderr());
    EXPECT_EQ(1000, d.closed) << "the descriptor is closed";
}

TEST_F(PpdevFixture, RefusedOpenPrintsOnlyItsLine)
{
    // EACCES must give the single line naming the path and the reason. The longer advice about
    // creating the device file belongs to the missing-device case, tested below.
    d.open_errno = EACCES;
    CaptureStderr();
    EXPECT_EQ("open", sxtest::error_text<std::runtime_error>([] { ppio_ppdev p(2); }));
    EXPECT_EQ("/dev/parport2: Permission denied\n", GetCapturedStderr());
}

// The real system calls: no parallel port exists on build machines.
TEST(PpdevReal, MissingDevicePrintsTheHints)
{
    // Looks for a device number that does not exist, starting at 7 and going up while stat finds a
    // file. On a machine without such devices the first probe fails and n stays 7. The search
    // gives up at 64.
    int n = 7;
    struct stat st;
    for (; n < 64 && stat(("/dev/parport" + std::to_string(n)).c_str(), &st) == 0; n++) {
    }
    const std::string path = "/dev/parport" + std::to_string(n);
    CaptureStderr();
    EXPECT_EQ("open", sxtest::error_text<std::runtime_error>([&] { make_ppio(n); }));
    EXPECT_EQ(path + ": No such file or directory\n" + "Does the device file " + path +
                  " exist?\n" + "If not, as root execute: \n" + "  # mknod " + path + " c 99 0\n" +
                  "  # chmod 666 " + path + "\n",
              GetCapturedStderr());
    // The eval boards and the SDR base open their port during construction, so the same "open"
    // error must pass through each constructor. The hint text was compared above; here stderr is
    // captured only to keep it out of the test output.
    CaptureStderr();
    EXPECT_EQ("open",
              sxtest::error_text<std::runtime_error>([&] { microtune_4937_eval_board b(n); }));
    EXPECT_EQ("open",
              sxtest::error_text<std::runtime_error>([&] { microtune_4702_eval_board b(n); }));
    EXPECT_EQ("open", sxtest::error_text<std::runtime_error>([&] { sdr_1000_base s(n); }));
    GetCapturedStderr();
}

namespace {
// Stands in for the device path in open_scratch. It points into a string owned by the test, which
// must outlive each open made through it.
const char* scratch_path = nullptr;
// Ignores the device path it is given but passes the flags on, so the file is opened in the mode
// that ppio_ppdev asks for.
int open_scratch(const char*, int flags)
{
    return ::open(scratch_path, flags);
}
// The C library's ioctl is variadic, so this wrapper gives it the fixed three-argument form used
// by fake_ioctl.
int real_ioctl_call(int fd, unsigned long r, void* a)
{
    return ::ioctl(fd, r, a);
}
int real_close_call(int fd)
{
    return ::close(fd);
}
} // namespace

// Only the open pointed at a regular file: the real kernel refuses the mode.
TEST(PpdevReal, RegularFileRefusesTheMode)
{
    sxtest::io_scratch dir("ppdev");
    const std::string path = dir.file("not-a-port");
    sxtest::write_file(path, "x", 1);
    scratch_path = path.c_str();
    auto old = ppio_ppdev::set_system_calls({open_scratch, real_ioctl_call, real_close_call});
    // Counted before the attempt and compared afterwards. Opening the file succeeds here and only
    // the mode is refused, so a constructor that forgot to close would leave the count one higher.
    int before = sxtest::open_fd_count();
    CaptureStderr();
    EXPECT_EQ("PPSETMODE", sxtest::error_text<std::runtime_error>([] { ppio_ppdev p(0); }));
    EXPECT_EQ("ppio_ppdev: PPSETMODE: Inappropriate ioctl for device\n", GetCapturedStderr());
    EXPECT_EQ(before, sxtest::open_fd_count());
    ppio_ppdev::set_system_calls(old);
}

TEST_F(PortFixture, LineAccessBits)
{
    // The upper nibble is set on purpose: the constructor reads 0xF5 and must write back 0x05,
    // keeping the low four bits and clearing the rest, all inside one claim.
    port->control = 0xF5;
    i2c_bbio_pp io(make_ppio(0));
    EXPECT_EQ((std::vector<port_access>{{'L', 0}, {'c', 0xF5}, {'C', 0x05}, {'U', 0}}), port->log);
    // SDA sits on data bit 7 and is inverted: driving it high turns 0xFF into 0x7F, driving it low
    // turns 0x00 into 0x80. The other seven bits keep their values.
    port->data = 0xFF;
    io.set_sda(true);
    EXPECT_EQ(0x7F, port->data);
    port->data = 0x00;
    io.set_sda(false);
    EXPECT_EQ(0x80, port->data);
    port->log.clear();
    // SCL is control bit 3, inverted as well: pulling it low turns 0x05 into 0x0D. The two reads
    // after the write are part of the expected sequence, so removing them from set_scl fails here.
    io.set_scl(false);
    EXPECT_EQ((std::vector<port_access>{{'c', 0x05}, {'C', 0x0D}, {'c', 0x0D}, {'c', 0x0D}}),
              port->log);
}

TEST_F(PortFixture, WritesAsTheBusSeesThem)
{
    // In the bus text S is a start, P a stop, and each byte is followed by + for an acknowledge or
    // - for none. Address 0x61 goes out as 0x61 << 1 = C2, and 0xE1 gives the same byte because
    // only seven address bits are sent. In refused, the address byte counts as 0, so 2 is the byte
    // 34. A missing acknowledge makes the result false, but the remaining bytes and the stop are
    // still sent.
    struct Case {
        int addr;
        std::vector<unsigned char> bytes;
        std::set<int> devices, refused;
        bool result;
        const char* bus;
    } cases[] = {
        {0x61, {0x12, 0x34}, {0x61}, {}, true, "S C2+ 12+ 34+ P"},
        {0xE1, {0x12, 0x34}, {0x61}, {}, true, "S C2+ 12+ 34+ P"},
        {0x61, {0x12, 0x34, 0x56}, {0x61}, {2}, false, "S C2+ 12+ 34- 56+ P"},
        {0x61, {}, {0x61}, {}, true, "S C2+ P"},
        {0x61, {}, {}, {}, false, "S C2- P"},
        {0x2C, {0x00, 0xFF}, {0x61}, {}, false, "S 58- 00- FF- P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus);
        // Each case gets its own port instead of the fixture's, so no line states or counters
        // carry over from the case before.
        auto p = std::make_shared<fake_port>();
        p->devices = c.devices;
        p->refused = c.refused;
        i2c_sptr bus = make_i2c_bitbang(make_i2c_bbio_pp(p));
        // Building the bus already moves the lines. Clearing here leaves only the write itself for
        // the transaction text and the VCD file.
        p->events.clear();
        EXPECT_EQ(c.result, bus->write(c.addr, c.bytes.data(), int(c.bytes.size())));
        EXPECT_EQ(c.bus, p->transactions());
        // Zero means that each claim taken during the write was given back, also in the cases that
        // end in false.
        EXPECT_EQ(0, p->claims);

        // Second opinion: sigrok's I2C decoder on the same line states.
        sxtest::io_scratch dir("i2c_vcd");
        p->write_vcd(dir.file("t.vcd"));
        // Error output goes into the same file as the annotations, so unexpected messages from
        // sigrok-cli land in the text read back below.
        std::string cmd =
            "sigrok-cli -I vcd -i '" + dir.file("t.vcd") +
            "' -P i2c:scl=scl:sda=sda -A i2c=start:stop:ack:nack:address-write:data-write > '" +
            dir.file("out") + "' 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        std::ifstream in(dir.file("out"));
        std::string line, got;
        while (std::getline(in, line)) {
            // Cuts off the decoder's name, the colon and the blank after it, leaving just the
            // annotation.
            std::string v = line.substr(line.find(':') + 2);
            if (v == "Start")
                got += (got.empty() ? "" : " ") + std::string("S");
            else if (v == "Stop")
                got += " P";
            else if (v == "ACK")
                got += "+";
            else if (v == "NACK")
                got += "-";
            else if (v.rfind("Address write: ", 0) == 0) {
                char hex[4];
                // sigrok prints the seven-bit address, while the expected text holds the byte on
                // the wire. Shifting left by one converts it, with the write bit 0: 61 becomes C2
                // and 2C becomes 58.
                snprintf(hex, sizeof hex, "%02X",
                         (std::stoi(v.substr(15), nullptr, 16) << 1) & 0xFE);
                got += std::string(" ") + hex;
            } else if (v.rfind("Data write: ", 0) == 0)
                got += " " + v.substr(12);
        }
        EXPECT_EQ(c.bus, got);
    }
}

TEST_F(PortFixture, ReadTouchesNothingInsideItsClaim)
{
    i2c_sptr bus = make_i2c_bitbang(make_i2c_bbio_pp(make_ppio(0)));
    port->log.clear();
    unsigned char buf[4];
    // Reading reports -1. The log shows one claim and one release with no register access between
    // them, so the lines do not move.
    EXPECT_EQ(-1, bus->read(0x61, buf, 4));
    EXPECT_EQ((std::vector<port_access>{{'L', 0}, {'U', 0}}), port->log);
}

// A port error mid-write leaves write with the claim released, also when
// the release fails as well (the first error is the one that leaves).
TEST_F(PortFixture, PortErrorMidWriteReleasesTheClaim)
{
    i2c_sptr bus = make_i2c_bitbang(make_i2c_bbio_pp(make_ppio(0)));
    const unsigned char bytes[2] = {0x12, 0x34};
    for (bool unlock_fails : {false, true}) {
        // Counted from the writes made so far, so the failure falls on the third data write of
        // this call in both passes, however many writes came earlier.
        port->fail_data_write_at = port->data_writes + 3; // inside the address byte
        port->fail_unlock = unlock_fails;
        // With unlock_fails set, two errors occur in one call. The data error has to win, so a
        // failing release must not replace it or escape during unwinding.
        EXPECT_EQ("PPWDATA",
                  sxtest::error_text<std::runtime_error>([&] { bus->write(0x61, bytes, 2); }));
        EXPECT_EQ(0, port->claims);
        EXPECT_EQ('U', port->log.back().op);
        // Disarms both failures so that the next pass arms them afresh, and so that nothing fails
        // when bus is destroyed.
        port->fail_data_write_at = 0;
        port->fail_unlock = false;
    }
}

TEST(Microtune, TunerBytes)
{
    auto bus = std::make_shared<recording_i2c>();
    microtune_4937 t4937(bus, 0x61);
    double actual = 0;
    EXPECT_TRUE(t4937.set_RF_freq(100e6, &actual));
    EXPECT_EQ(100e6, actual);
    ASSERT_EQ(1u, bus->writes.size());
    EXPECT_EQ(0x61, bus->writes[0].first);
    EXPECT_EQ((std::vector<int>{0x0B, 0x3B, 0x88, 0xA8}), bus->writes[0].second);
    // The one-argument form returns the frequency actually set, on a 50 kHz grid with rounding to
    // the nearest step: 100.02 MHz goes down to 100.00 and 100.03 MHz goes up to 100.05.
    EXPECT_EQ(100e6, t4937.set_RF_freq(100.02e6));
    EXPECT_EQ(100.05e6, t4937.set_RF_freq(100.03e6));
    EXPECT_EQ(5750000.0, t4937.get_output_freq());
    EXPECT_TRUE(t4937.pll_locked_p());

    // Removes the three writes made by the 4937 above, so the count of one below refers to the
    // 4702 alone.
    bus->writes.clear();
    microtune_4702 t4702(bus, 0x60);
    // The 4702 class prints to stdout while tuning. The text is compared in full, so a change to
    // its wording or number format fails here.
    CaptureStdout();
    EXPECT_TRUE(t4702.set_RF_freq(100e6, &actual));
    EXPECT_EQ("60\nset_RF_freq: target: 100 MHz actual: 100 MHz 2a 80 8f 8e\n",
              GetCapturedStdout());
    EXPECT_EQ(100e6, actual);
    ASSERT_EQ(1u, bus->writes.size());
    EXPECT_EQ(0x60, bus->writes[0].first);
    EXPECT_EQ((std::vector<int>{0x2A, 0x80, 0x8F, 0x8E}), bus->writes[0].second);
    CaptureStdout();
    EXPECT_EQ(100e6, t4702.set_RF_freq(100.01e6));
    GetCapturedStdout();
    EXPECT_EQ(36e6, t4702.get_output_freq());

    // Without an acknowledge the one-argument form returns 0.0, which is how its callers tell
    // failure from a tuned frequency.
    bus->answer = false;
    EXPECT_EQ(0.0, t4937.set_RF_freq(100e6)) << "no acknowledge";
}

// Divisors out of range, up to targets far beyond int: false, the actual
// frequency stored, nothing sent.
TEST(Microtune, OutOfRangeTargetsSendNothing)
{
    auto bus = std::make_shared<recording_i2c>();
    microtune_4937 t4937(bus, 0x61);
    microtune_4702 t4702(bus, 0x60);
    for (double f : {1700e6, -50e6, 1e12, -1e12, 1e300}) {
        SCOPED_TRACE(f);
        double actual = 0;
        EXPECT_FALSE(t4937.set_RF_freq(f, &actual));
        // The stored frequency may miss the target by one 50 kHz step, plus a relative part for
        // the limited precision of a double. At 1e12 that part adds 1 Hz; at 1e300 it is what
        // makes the comparison possible at all.
        EXPECT_NEAR(f, actual, 50e3 + std::abs(f) * 1e-12);
        if (f < 1e300) {
            EXPECT_FALSE(t4702.set_RF_freq(f < 1e12 && f > 0 ? 1700e6 : f, &actual));
        }
    }
    // Both tuners share this bus, so an empty list covers each of them.
    EXPECT_TRUE(bus->writes.empty());
}

TEST(Microtune, BandEdgesMatchAnIntegerModel)
{
    // Six band edges with seven offsets each give 42 targets, down to 1 Hz either side of an edge,
    // where a wrong comparison or rounding would pick the other band. Six more reach from 0 Hz
    // past the top of the range.
    std::vector<long> freqs;
    for (long edge : {158000000L, 464000000L, 174000000L, 390000000L, 470000000L, 750000000L})
        for (long delta : {-50000L, -12500L, -1L, 0L, 1L, 12500L, 50000L})
            freqs.push_back(edge + delta);
    for (long f : {0L, 50000000L, 1000000000L, 1594000000L, 1600000000L, 1700000000L})
        freqs.push_back(f);
    std::string args = "tune " + sxtest::test_tag();
    for (long f : freqs)
        args += " " + std::to_string(f);
    sxtest::run_oracle("microtune.py", args);
    std::vector<unsigned char> w4937 =
        sxtest::read_vector<unsigned char>(sxtest::test_tag() + ".4937");
    std::vector<unsigned char> w4702 =
        sxtest::read_vector<unsigned char>(sxtest::test_tag() + ".4702");
    auto bus = std::make_shared<recording_i2c>();
    microtune_4937 t4937(bus, 0x61);
    microtune_4702 t4702(bus, 0x60);
    CaptureStdout();
    for (size_t k = 0; k < freqs.size(); k++) {
        SCOPED_TRACE(freqs[k]);
        for (int chip = 0; chip < 2; chip++) {
            // The model writes five bytes per frequency: a flag that is 1 when tuning should
            // succeed, then the four tuner bytes. For k = 2 the flag is at index 10 and the bytes
            // are at 11 to 14.
            const std::vector<unsigned char>& w = chip == 0 ? w4937 : w4702;
            bus->writes.clear();
            double actual;
            bool ok = chip == 0 ? t4937.set_RF_freq(double(freqs[k]), &actual)
                                : t4702.set_RF_freq(double(freqs[k]), &actual);
            EXPECT_EQ(w[5 * k] == 1, ok) << "chip " << chip;
            if (ok) {
                ASSERT_EQ(1u, bus->writes.size());
                EXPECT_EQ((std::vector<int>(w.begin() + 5 * k + 1, w.begin() + 5 * k + 5)),
                          bus->writes[0].second)
                    << "chip " << chip;
            }
        }
    }
    GetCapturedStdout();
}

TEST_F(PortFixture, BoardsOnTheBus)
{
    // 0x2C answers for the board's DAC and 0x61 for its tuner; on the bus they appear as 58 and
    // C2.
    port->devices = {0x2C, 0x61};
    // Starts with bits 0, 1 and 3 set and bit 2 clear, the opposite of what the board must set up.
    // Releasing SDA clears bit 7, so the final value is (0x7B & 0xF0) | 0x04 = 0x74.
    port->data = 0xFB;
    microtune_4937_eval_board board(0);
    // The board's data lines: high nibble kept, bit 2 set, bits 0, 1, 3 clear.
    ASSERT_GE(port->log.size(), 2u);
    const port_access last = port->log[port->log.size() - 2];
    EXPECT_EQ('D', last.op);
    EXPECT_EQ(((port->log[port->log.size() - 3].value) & 0xF0) | 0x04, last.value);
    EXPECT_EQ(0x74, port->data);

    // Presence needs status bit 5 set and bit 4 clear. 0x30 has both set and 0x10 has only bit 4,
    // so both count as absent.
    for (int st : {0x20, 0x30, 0x10}) {
        port->status = st;
        EXPECT_EQ(st == 0x20, board.board_present_p()) << st;
    }
    port->events.clear();
    // Only the lowest bit of the DAC number counts, so 3 addresses DAC 1. Voltages are scaled over
    // 0 to 5 and clamped: 5.0 gives FF, -1.0 gives 00, and 2.5 gives 80. RF goes to DAC 0 and IF
    // to DAC 1.
    EXPECT_TRUE(board.write_dac(3, 0x55));
    EXPECT_TRUE(board.write_both_dacs(10, 20));
    EXPECT_TRUE(board.set_RF_AGC_voltage(5.0f));
    EXPECT_TRUE(board.set_RF_AGC_voltage(-1.0f));
    EXPECT_TRUE(board.set_IF_AGC_voltage(2.5f));
    EXPECT_EQ("S 58+ 01+ 55+ P S 58+ 00+ 0A+ 01+ 14+ P S 58+ 00+ FF+ P S 58+ 00+ 00+ P "
              "S 58+ 01+ 80+ P",
              port->transactions());
    port->events.clear();
    EXPECT_TRUE(board.set_RF_freq(100e6, nullptr));
    EXPECT_EQ("S C2+ 0B+ 3B+ 88+ A8+ P", port->transactions());
}

TEST_F(PortFixture, GainCurvesMatchNumpy)
{
    port->devices = {0x2C};
    // The values crowd around 667 and 1000, where neighbouring inputs show an error at a bend of
    // the curve, and run past both ends to check the limits.
    const std::vector<float> values{-5, 0, 1, 250, 500, 666, 667, 668, 800, 999, 1000, 1001, 5000};
    std::string args = "agc " + sxtest::test_tag();
    for (float v : values)
        args += " " + std::to_string(v);
    sxtest::run_oracle("microtune.py", args);
    std::vector<int32_t> want = sxtest::read_vector<int32_t>(sxtest::test_tag() + ".agc");
    // Four numbers per value, a DAC pair for each of the two boards. The size is checked first
    // because the loop indexes without bounds checks: for k = 1 and board 1 it reads entries 6 and
    // 7.
    ASSERT_EQ(values.size() * 4, want.size());
    microtune_4937_eval_board b4937(0);
    microtune_4702_eval_board b4702(0);
    for (size_t k = 0; k < values.size(); k++) {
        SCOPED_TRACE(values[k]);
        for (int b = 0; b < 2; b++) {
            // Both boards were handed the same fake port, so the events are cleared before each
            // call to keep their traffic apart.
            port->events.clear();
            EXPECT_TRUE(b == 0 ? b4937.set_AGC(values[k]) : b4702.set_AGC(values[k]));
            char want_bus[64];
            snprintf(want_bus, sizeof want_bus, "S 58+ 00+ %02X+ P S 58+ 01+ %02X+ P",
                     want[4 * k + 2 * size_t(b)], want[4 * k + 2 * size_t(b) + 1]);
            EXPECT_EQ(want_bus, port->transactions()) << "board " << b;
        }
    }
}

TEST_F(PortFixture, Sdr1000Latches)
{
    sdr_1000_base sdr(0);
    // Construction first raises all four strobe lines within a claim of its own, then resets the
    // latches one by one.
    std::vector<port_access> want{{'L', 0}, {'C', 0x0F}, {'U', 0}};
    const int reset_values[4] = {0x00, 0x00, 0x80, 0x00};
    for (int k = 0; k < 4; k++) {
        // A latch is written by putting the value on the data lines, then dropping and raising its
        // own control bit. For k = 2 the strobe is 0x0F & ~0x04 = 0x0B.
        std::vector<port_access> latch{
            {'L', 0}, {'D', reset_values[k]}, {'C', 0x0F & ~(1 << k)}, {'C', 0x0F}, {'U', 0}};
        want.insert(want.end(), latch.begin(), latch.end());
    }
    EXPECT_EQ(want, port->log);
    EXPECT_EQ(0x00, port->data);
    EXPECT_EQ(0x0F, port->control);

    port->log.clear();
    // The second argument is the value and the third a mask of the bits to change. The first call
    // sets the low four bits, giving 0x0F; the second clears bit 0 only, giving 0x0E, so the class
    // must remember what each latch holds.
    sdr.write_latch(1, 0xFF, 0x0F);
    sdr.write_latch(1, 0x00, 0x01);
    EXPECT_EQ((std::vector<port_access>{{'L', 0},
                                        {'D', 0x0F},
                                        {'C', 0x0D},
                                        {'C', 0x0F},
                                        {'U', 0},
                                        {'L', 0},
                                        {'D', 0x0E},
                                        {'C', 0x0D},
                                        {'C', 0x0F},
                                        {'U', 0}}),
              port->log);
    port->log.clear();
    // Latch numbers outside 0 to 3 are ignored before the port is claimed.
    sdr.write_latch(4, 0xFF, 0xFF);
    sdr.write_latch(-1, 0xFF, 0xFF);
    EXPECT_TRUE(port->log.empty()) << "not even the claim";
    sdr.write_latch(0, 0x1FF, 0x1FF);
    EXPECT_EQ(0xFF, port->log[1].value) << "only the low 8 bits";
}
