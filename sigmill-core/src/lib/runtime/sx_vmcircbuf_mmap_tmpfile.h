#pragma once
// Mirrored regions on an unlinked temporary file.

#include <sx_vmcircbuf.h>

// sx_vmcircbuf_mmap_tmpfile maps one temporary file twice, back to back;
// the file is unlinked as soon as it is open.
class sx_vmcircbuf_mmap_tmpfile : public sx_vmcircbuf {
  public:
    // Makes the region of `size` bytes per copy or raises
    // std::runtime_error "sx_vmcircbuf_mmap_tmpfile".
    explicit sx_vmcircbuf_mmap_tmpfile(int size);
    ~sx_vmcircbuf_mmap_tmpfile() override;
};

// The factory of sx_vmcircbuf_mmap_tmpfile regions.
class sx_vmcircbuf_mmap_tmpfile_factory : public sx_vmcircbuf_factory {
  public:
    static sx_vmcircbuf_factory* singleton();

    const char* name() const override;
    int granularity() override;
    sx_vmcircbuf* make(int size) override;

  private:
    sx_vmcircbuf_mmap_tmpfile_factory() = default;
};
