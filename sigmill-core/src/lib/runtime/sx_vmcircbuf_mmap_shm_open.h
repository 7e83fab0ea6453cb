#pragma once
// Mirrored regions on a POSIX shared-memory object.

#include <sx_vmcircbuf.h>

// sx_vmcircbuf_mmap_shm_open maps one shared-memory object twice, back to
// back; the object's name is unlinked before the constructor returns.
class sx_vmcircbuf_mmap_shm_open : public sx_vmcircbuf {
  public:
    // Makes the region of `size` bytes per copy or raises
    // std::runtime_error "sx_vmcircbuf_mmap_shm_open".
    explicit sx_vmcircbuf_mmap_shm_open(int size);
    ~sx_vmcircbuf_mmap_shm_open() override;
};

// The factory of sx_vmcircbuf_mmap_shm_open regions.
class sx_vmcircbuf_mmap_shm_open_factory : public sx_vmcircbuf_factory {
  public:
    static sx_vmcircbuf_factory* singleton();

    const char* name() const override;
    int granularity() override;
    sx_vmcircbuf* make(int size) override;

  private:
    sx_vmcircbuf_mmap_shm_open_factory() = default;
};
