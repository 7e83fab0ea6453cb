#pragma once
// A parallel port model for the hardware classes: three registers (in the
// values ppio presents), a log of every access, and an I2C bus on the
// lines that i2c_bbio_pp uses, with scripted devices that acknowledge the
// bytes they are told to.

#include <ppio.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace sxtest {

struct port_access {
    char op; // 'D' write data, 'd' read data, 'C' write control, 'c' read control,
             // 's' read status, 'L' lock, 'U' unlock
    int value;
    bool operator==(const port_access& o) const { return op == o.op && value == o.value; }
};

// One decoded I2C event.
struct i2c_event {
    enum kind_t { START, STOP, BYTE } kind;
    int byte = 0;
    bool acked = false;
};

class fake_port : public ppio {
  public:
    int data = 0, control = 0, status = 0;
    std::vector<port_access> log;
    int claims = 0; // current claim depth
    // Addresses (7-bit) whose devices acknowledge; a device acknowledges its
    // address byte and the data bytes not listed in refused (by index).
    std::set<int> devices;
    std::set<int> refused;
    // Throws std::runtime_error "PPWDATA" on this write_data call (1-based; 0 never).
    int fail_data_write_at = 0;
    bool fail_unlock = false;
    int data_writes = 0; // write_data calls so far

    std::vector<i2c_event> events;
    // Line levels (true high) at every change, for a VCD file.
    std::vector<std::pair<bool, bool>> line_history;

    void write_data(unsigned char v) override;
    int read_data() override;
    void write_control(unsigned char v) override;
    int read_control() override;
    int read_status() override;
    void lock() override;
    void unlock() override;

    // Transactions as text: "S C2+ 12+ 34- P" (+ acknowledged, - not).
    std::string transactions() const;
    // The line history as a VCD file that sigrok-cli reads.
    void write_vcd(const std::string& path) const;

  private:
    bool scl() const { return !(control & 0x08); }
    bool sda_driven() const { return !(data & 0x80); }
    bool sda() const { return sda_driven() && !d_device_pull; }
    void lines_changed(bool old_scl, bool old_sda);

    bool d_in_transaction = false;
    int d_bits = 0;
    int d_byte = 0;
    int d_byte_index = 0; // 0 is the address byte
    bool d_addressed = false;
    bool d_device_pull = false;
};

// Installs a factory that hands out the given port and puts the previous
// one back on destruction.
class scoped_port_factory {
  public:
    explicit scoped_port_factory(ppio_sptr port);
    ~scoped_port_factory();

  private:
    ppio_factory_t d_old;
};

} // namespace sxtest
