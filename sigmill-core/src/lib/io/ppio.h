#pragma once
// Access to the registers of one PC parallel port.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <memory>

class ppio;
typedef std::shared_ptr<ppio> ppio_sptr;

// The data, control and status registers of a port, and its exclusive
// claim. Values are the register bytes with control bits 0, 1 and 3 and
// status bit 7 inverted, so that every line reads as the level on the pin;
// data bytes pass unchanged. Callers bracket each sequence of accesses with
// lock() and unlock().
class ppio {
  public:
    virtual ~ppio();
    virtual void write_data(unsigned char v) = 0;
    virtual int read_data() = 0;
    virtual void write_control(unsigned char v) = 0;
    virtual int read_control() = 0;
    virtual int read_status() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// The port of that number, on the Linux ppdev driver (or what the factory
// installed below makes).
ppio_sptr make_ppio(int which);

// The function make_ppio calls; replacing it lets the hardware classes run
// on another implementation (a test's model of the port). Returns the one
// it replaces.
typedef ppio_sptr (*ppio_factory_t)(int which);
ppio_factory_t set_ppio_factory(ppio_factory_t factory);
