/*
 * Turns register accesses into ioctl requests on a parallel port device, undoing the hardware's
 * inversions on the way. The constructor opens the device and sets its mode, and the accesses then
 * belong between lock() and unlock(). Every system call goes through a replaceable table that is
 * copied under a mutex, so the mutex is not held while the call itself runs.
 */
#include "ppio_ppdev.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int real_open(const char* path, int flags)
{
    return ::open(path, flags);
}
int real_ioctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg);
}
int real_close(int fd)
{
    return ::close(fd);
}

std::mutex calls_lock;
ppio_ppdev::system_calls calls = {real_open, real_ioctl, real_close};

ppio_ppdev::system_calls current_calls()
{
    std::lock_guard<std::mutex> guard(calls_lock);
    return calls;
}

// One driver request; a failure reports and raises with the request's name.
void request(int fd, unsigned long code, void* arg, const char* name)
{
    if (current_calls().ioctl(fd, code, arg) < 0) {
        perror((std::string("ppio_ppdev: ") + name).c_str());
        throw std::runtime_error(name);
    }
}

// Control bits 0, 1 and 3 and status bit 7 are inverted by the port's
// hardware; these masks make every bit read as its pin.
const unsigned char CONTROL_INVERTED = 0x0B;
const unsigned char STATUS_INVERTED = 0x80;

} // namespace

ppio_ppdev::system_calls ppio_ppdev::set_system_calls(const system_calls& c)
{
    std::lock_guard<std::mutex> guard(calls_lock);
    system_calls old = calls;
    calls = c;
    return old;
}

ppio_ppdev_sptr make_ppio_ppdev(int which)
{
    return std::make_shared<ppio_ppdev>(which);
}

ppio_ppdev::ppio_ppdev(int which) : d_fd(-1)
{
    const std::string path = "/dev/parport" + std::to_string(which);
    // One copy serves the whole constructor, so a table swapped in meanwhile cannot close a
    // descriptor that another one opened.
    system_calls c = current_calls();
    d_fd = c.open(path.c_str(), O_RDWR);
    if (d_fd < 0) {
        // Saved because perror may change errno before the ENOENT test.
        int err = errno;
        perror(path.c_str());
        if (err == ENOENT) {
            std::string hint = "Does the device file " + path + " exist?\n" +
                               "If not, as root execute: \n" + "  # mknod " + path + " c 99 0\n" +
                               "  # chmod 666 " + path + "\n";
            fputs(hint.c_str(), stderr);
            fflush(stderr);
        }
        throw std::runtime_error("open");
    }
    int mode = IEEE1284_MODE_COMPAT;
    if (c.ioctl(d_fd, PPSETMODE, &mode) < 0) {
        perror("ppio_ppdev: PPSETMODE");
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here.
        c.close(d_fd);
        throw std::runtime_error("PPSETMODE");
    }
}

ppio_ppdev::~ppio_ppdev()
{
    // Uses the table in force at destruction, which must therefore accept a descriptor opened
    // through an earlier one.
    current_calls().close(d_fd);
}

void ppio_ppdev::write_data(unsigned char v)
{
    request(d_fd, PPWDATA, &v, "PPWDATA");
}

int ppio_ppdev::read_data()
{
    unsigned char v = 0;
    request(d_fd, PPRDATA, &v, "PPRDATA");
    return v;
}

void ppio_ppdev::write_control(unsigned char v)
{
    // XOR with the mask is its own inverse, so read_control() uses the same step: pin levels 0x0F
    // are sent as 0x04, and a register byte of 0x04 reads back as 0x0F.
    unsigned char c = v ^ CONTROL_INVERTED;
    request(d_fd, PPWCONTROL, &c, "PPWCONTROL");
}

int ppio_ppdev::read_control()
{
    unsigned char v = 0;
    request(d_fd, PPRCONTROL, &v, "PPRCONTROL");
    return v ^ CONTROL_INVERTED;
}

int ppio_ppdev::read_status()
{
    unsigned char v = 0;
    request(d_fd, PPRSTATUS, &v, "PPRSTATUS");
    return v ^ STATUS_INVERTED;
}

void ppio_ppdev::lock()
{
    request(d_fd, PPCLAIM, nullptr, "PPCLAIM");
}

void ppio_ppdev::unlock()
{
    request(d_fd, PPRELEASE, nullptr, "PPRELEASE");
}
