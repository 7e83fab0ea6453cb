#pragma once
// Mirrored regions on file mappings of another platform; not available here.

#include <sx_vmcircbuf.h>

// sx_vmcircbuf_createfilemapping stands for the file-mapping way of another
// platform: its constructor always reports that it is not available.
class sx_vmcircbuf_createfilemapping : public sx_vmcircbuf {
  public:
    // Makes the region of `size` bytes per copy or raises
    // std::runtime_error "sx_vmcircbuf_createfilemapping".
    explicit sx_vmcircbuf_createfilemapping(int size);
    ~sx_vmcircbuf_createfilemapping() override;
};

// The factory of sx_vmcircbuf_createfilemapping regions.
class sx_vmcircbuf_createfilemapping_factory : public sx_vmcircbuf_factory {
  public:
    static sx_vmcircbuf_factory* singleton();

    const char* name() const override;
    int granularity() override;
    sx_vmcircbuf* make(int size) override;

  private:
    sx_vmcircbuf_createfilemapping_factory() = default;
};
