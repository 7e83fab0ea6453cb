#pragma once
// The device side that the OSS sink and source share: the system calls they
// make (behind a replaceable table, so that tests can script a device), an
// owned descriptor and the configuration both blocks apply.

#include <sys/types.h>

#include <string>

namespace sigmill {
namespace detail {

// The calls the OSS blocks make on a device; the system's by default.
struct oss_io_calls {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, int* arg);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    int (*close)(int fd);
};

// The table in use. Not locked: replace it only while no OSS block exists.
const oss_io_calls& oss_io();
// Installs calls (not owned; must outlive its use); null puts the system's back.
void set_oss_io(const oss_io_calls* calls);

// An open OSS device: opened with flags by the constructor and configured by
// configure, closed by the destructor. Messages begin with "<tag>: ";
// failures throw std::runtime_error(tag).
class oss_device {
  public:
    oss_device(const char* tag, const std::string& device_name, int flags);
    ~oss_device();
    oss_device(const oss_device&) = delete;
    oss_device& operator=(const oss_device&) = delete;

    int fd() const { return d_fd; }

    // Signed 16-bit little-endian stereo at sampling_rate (8000 when the
    // driver refuses the rate).
    void configure(int sampling_rate);

  private:
    const char* d_tag;
    std::string d_device_name;
    int d_fd;
};

// Items per read or write: the latency of section "audio_oss" (at least
// 1 ms) times the sampling rate, truncated.
int oss_chunk_size(int sampling_rate);

} // namespace detail
} // namespace sigmill
