// The ARMv7-A unit of the CPU queries: its kernels are plain C++, so they
// run everywhere and the answers need not probe the processor.
#include <sx_cpu.h>

bool sx_cpu::has_mmx()
{
    return false;
}
bool sx_cpu::has_sse()
{
    return false;
}
bool sx_cpu::has_sse2()
{
    return false;
}
bool sx_cpu::has_3dnow()
{
    return false;
}
bool sx_cpu::has_3dnowext()
{
    return false;
}
bool sx_cpu::has_altivec()
{
    return false;
}
bool sx_cpu::has_armv7_a()
{
    return true;
}
