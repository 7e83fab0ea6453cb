#pragma once
// Mirrored memory regions and the interface of the factories that make them.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// sx_vmcircbuf is a block of memory mapped twice, back to back: byte
// first_copy()[k] and byte second_copy()[k] are the same memory for
// 0 <= k < size. The circular stream buffer keeps its ring in one, so that
// any run of items that fits in the ring is one contiguous span. Regions
// are made only through the variants' constructors (or their factories) and
// release their memory in their destructors.
class sx_vmcircbuf {
  public:
    virtual ~sx_vmcircbuf();

    sx_vmcircbuf(const sx_vmcircbuf&) = delete;
    sx_vmcircbuf& operator=(const sx_vmcircbuf&) = delete;

    char* first_copy() const { return d_base; }
    char* second_copy() const { return d_base + d_size; }

  protected:
    sx_vmcircbuf() = default;

    // Writes "<class_name>: invalid size = <size>" on stderr and raises
    // std::runtime_error(class_name) unless size is a positive multiple of
    // the page size.
    static void check_size(int size, const char* class_name);

    int d_size = 0;         // bytes of one copy
    char* d_base = nullptr; // address of the first copy
};

// sx_vmcircbuf_factory makes mirrored regions one particular way. Each
// concrete factory is a process-wide singleton.
class sx_vmcircbuf_factory {
  public:
    virtual ~sx_vmcircbuf_factory();

    // The factory's name, as stored in the preference file.
    virtual const char* name() const = 0;

    // Allocation granularity in bytes: region sizes are multiples of it.
    virtual int granularity() = 0;

    // A new region of `size` bytes per copy, owned by the caller, or null
    // on any failure (after the constructor's own message on stderr).
    virtual sx_vmcircbuf* make(int size) = 0;
};
