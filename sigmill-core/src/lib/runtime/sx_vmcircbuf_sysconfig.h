#pragma once
// The choice of the process's mirrored-memory factory, and the self-test
// that tells whether a factory works on the running system.

#include <sx_vmcircbuf.h>

#include <vector>

// sx_vmcircbuf_sysconfig chooses the one factory through which a process
// makes all its mirrored regions: the one named by the preference
// "sx_vmcircbuf_default_factory", else the first that passes its self-test,
// which is then remembered in that preference. A named factory that cannot
// make one region here is replaced by the first that passes. When the
// process's factory later cannot make a buffer (a machine-wide limit such as
// the System V segment count), the buffer and the rest of the process's
// buffers come from the next factory that passes its self-test; the
// preference keeps its value.
class sx_vmcircbuf_sysconfig {
  public:
    // The process's factory, chosen at the first call (safe to reach from
    // several threads at once). Raises std::runtime_error
    // "sx_vmcircbuf_sysconfig" when no factory works.
    static sx_vmcircbuf_factory* get_default_factory();

    // The four factories: createfilemapping, sysv_shm, mmap_shm_open,
    // mmap_tmpfile.
    static std::vector<sx_vmcircbuf_factory*> all_factories();

    // Stores the factory's name in the preference, then makes it the
    // process's factory. A preference that cannot be stored is reported on
    // one line of stderr (the path and the cause); the factory is used all
    // the same.
    static void set_default_factory(sx_vmcircbuf_factory* factory);

    // Whether the factory makes working mirrored regions. verbose 0 prints
    // nothing of its own, above 0 a line per factory, above 1 a line per
    // region. A fault while touching a region counts as a failure.
    static bool test_factory(sx_vmcircbuf_factory* factory, int verbose);

    // Tests every factory; true when at least one passed.
    static bool core_checks_factories(int verbose);
};
