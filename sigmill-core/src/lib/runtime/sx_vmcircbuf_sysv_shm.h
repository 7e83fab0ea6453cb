#pragma once
// Mirrored regions on System V shared memory.

#include <sx_vmcircbuf.h>

// sx_vmcircbuf_sysv_shm attaches one private segment twice, back to back,
// between two read-only guard pages, so that running off either end faults.
// Every segment is marked for removal before the constructor returns.
class sx_vmcircbuf_sysv_shm : public sx_vmcircbuf {
  public:
    // Makes the region of `size` bytes per copy or raises
    // std::runtime_error "sx_vmcircbuf_sysv_shm".
    explicit sx_vmcircbuf_sysv_shm(int size);
    ~sx_vmcircbuf_sysv_shm() override;
};

// The factory of sx_vmcircbuf_sysv_shm regions.
class sx_vmcircbuf_sysv_shm_factory : public sx_vmcircbuf_factory {
  public:
    static sx_vmcircbuf_factory* singleton();

    const char* name() const override;
    int granularity() override;
    sx_vmcircbuf* make(int size) override;

  private:
    sx_vmcircbuf_sysv_shm_factory() = default;
};
