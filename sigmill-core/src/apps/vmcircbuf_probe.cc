// Runs the self-test of every mirrored-memory factory and tells whether at
// least one works. Any argument makes the report list every region.

#include <sx_vmcircbuf_sysconfig.h>

#include <cstdio>

int main(int argc, char** argv)
{
    (void)argv;
    int verbose = argc > 1 ? 2 : 1;
    if (sx_vmcircbuf_sysconfig::core_checks_factories(verbose)) {
        std::fputs("vmcircbuf_probe: OK.  We've got at least one workable solution\n", stdout);
        return 0;
    }
    std::fputs("vmcircbuf_probe: NOT OK.  We don't have a workable solution\n", stdout);
    return 1;
}
