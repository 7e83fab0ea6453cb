#pragma once
// I2C master that toggles the bus lines itself.

#include <i2c.h>
#include <i2c_bbio.h>

// Writes only: every write is one transaction, start to stop, inside one
// claim of the medium; the bus speed is what the line accesses take. A
// port error mid-transaction releases the claim and leaves the lines
// where they were.
class i2c_bitbang : public i2c {
  public:
    explicit i2c_bitbang(i2c_bbio_sptr io);
    bool write(int addr, const unsigned char* buf, int nbytes) override;
    int read(int addr, unsigned char* buf, int max_bytes) override;

  private:
    void start();
    void stop();
    void write_bit(bool bit);
    bool write_byte(unsigned char b); // true when acknowledged

    i2c_bbio_sptr d_io;
};

i2c_sptr make_i2c_bitbang(i2c_bbio_sptr io);
