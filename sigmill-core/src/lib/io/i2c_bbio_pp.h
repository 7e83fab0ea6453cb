#pragma once
// I2C lines on parallel-port pins.

#include <i2c_bbio.h>
#include <ppio.h>

// SCL is driven by control bit 3 and SDA by data bit 7 (a 1 pulls the line
// low); SDA is sensed on status bit 7 (1 when low). The port is shared with
// its other users; the constructor clears control bits 4 to 7 under a claim.
class i2c_bbio_pp : public i2c_bbio {
  public:
    explicit i2c_bbio_pp(ppio_sptr pp);
    void set_scl(bool state) override;
    void set_sda(bool state) override;
    bool get_sda() override;
    void lock() override;
    void unlock() override;

  private:
    ppio_sptr d_pp;
};

i2c_bbio_sptr make_i2c_bbio_pp(ppio_sptr pp);
