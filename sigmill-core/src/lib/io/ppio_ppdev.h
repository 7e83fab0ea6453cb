#pragma once
// Parallel port access through the Linux ppdev driver.

#include <ppio.h>

class ppio_ppdev;
typedef std::shared_ptr<ppio_ppdev> ppio_ppdev_sptr;

ppio_ppdev_sptr make_ppio_ppdev(int which);

// Opens "/dev/parport<which>" and sets compatibility mode; it claims the
// port only in lock(). Each failed driver request prints "ppio_ppdev:
// <REQUEST>" with the reason and raises std::runtime_error "<REQUEST>"; a
// device that cannot be opened raises "open" (with hints for making a
// missing device file).
class ppio_ppdev : public ppio {
  public:
    explicit ppio_ppdev(int which = 0);
    ~ppio_ppdev() override;

    void write_data(unsigned char v) override;
    int read_data() override;
    void write_control(unsigned char v) override;
    int read_control() override;
    int read_status() override;
    void lock() override;
    void unlock() override;

    // The system calls the driver is reached through; the real ones unless
    // replaced (a test's model of the driver). Returns the table replaced.
    struct system_calls {
        int (*open)(const char* path, int flags);
        int (*ioctl)(int fd, unsigned long request, void* arg);
        int (*close)(int fd);
    };
    static system_calls set_system_calls(const system_calls& calls);

  private:
    int d_fd;
};
