// Run once before the test programs: makes the scratch home's choice of
// mirrored-memory factory, so that no test's first buffer probes and prints
// inside a test that compares what it writes on the standard error stream.

#include <sx_vmcircbuf_sysconfig.h>

int main() { return sx_vmcircbuf_sysconfig::get_default_factory() ? 0 : 1; }
