#pragma once
// Bit-level access to the two lines of an I2C bus.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <memory>

class i2c_bbio;
typedef std::shared_ptr<i2c_bbio> i2c_bbio_sptr;

// true releases a line (high), false pulls it low; lock() and unlock()
// claim the medium the lines run on.
class i2c_bbio {
  public:
    virtual ~i2c_bbio();
    virtual void set_scl(bool state) = 0;
    virtual void set_sda(bool state) = 0;
    virtual bool get_sda() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};
