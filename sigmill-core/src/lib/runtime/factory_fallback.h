#pragma once
// Taking buffers from another memory factory once the process's factory
// cannot make one (a machine-wide limit, such as the System V segment
// count, reached by all the processes of the machine together).

#include <sx_vmcircbuf.h>

#include <vector>

// The first factory after `failed` in sx_vmcircbuf_sysconfig::all_factories()
// order, wrapping round, that is neither `failed` nor in `tried` and passes
// its self-test; null when there is none.
sx_vmcircbuf_factory* sx_next_working_factory(sx_vmcircbuf_factory* failed,
                                              const std::vector<sx_vmcircbuf_factory*>& tried);

// Makes `replacement` the process's factory in place of `failed`, which
// could not make a buffer, and says so on one line of stderr. The stored
// preference keeps its value: the limit that `failed` met is the machine's
// state of the moment, not a property of the system. Does nothing when
// another thread has already replaced `failed`.
void sx_replace_default_factory(sx_vmcircbuf_factory* failed, sx_vmcircbuf_factory* replacement);
