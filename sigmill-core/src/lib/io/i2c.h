#pragma once
// An I2C bus master.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <memory>

class i2c;
typedef std::shared_ptr<i2c> i2c_sptr;

class i2c {
  public:
    virtual ~i2c();
    // Sends count bytes to the 7-bit address; true when the address and
    // every byte were acknowledged.
    virtual bool write(int addr, const unsigned char* buf, int nbytes) = 0;
    // Reads up to max_bytes; the count read, -1 where reading is not provided.
    virtual int read(int addr, unsigned char* buf, int max_bytes) = 0;
};
