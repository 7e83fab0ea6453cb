/*
 * Builds the bit mask of processor features by running one probe per slot. Initialisation fills a
 * shared table with the probes and sets the rounding mode, and the mask function then calls them
 * through that table. Most probes return constants; only a 32-bit ARM build looks at the running
 * system, by scanning its auxiliary vector.
 */
#include <tessel_cpu.h>

#include <atomic>
#include <cfenv>
#include <cstdio>

namespace {

typedef int (*tessel_probe_fn)();

// The process-wide probe table, in slot order; written with the same values
// by every initialisation, atomically so that initialisations may overlap.
std::atomic<tessel_probe_fn> tessel_cpu[TESSEL_FEATURE_SLOTS];

const unsigned int AT_HWCAP_TYPE = 16;
const uint32_t HWCAP_NEON_BIT = 0x1000;

} // namespace

int i_can_has_generic()
{
    return 1;
}
int i_can_has_altivec()
{
    return 0;
}
int i_can_has_neon()
{
#if defined(__arm__)
    return tessel_auxv32_has_neon("/proc/self/auxv");
#else
    return 0;
#endif
}
int i_can_has_32()
{
    return 1;
}
int i_can_has_64()
{
    return 0;
}
int i_can_has_3dnow()
{
    return 0;
}
int i_can_has_abm()
{
    return 0;
}
int i_can_has_popcount()
{
    return 0;
}
int i_can_has_mmx()
{
    return 0;
}
int i_can_has_sse()
{
    return 0;
}
int i_can_has_sse2()
{
    return 0;
}
int i_can_has_orc()
{
    return 1;
}
int i_can_has_norc()
{
    return 1;
}
int i_can_has_sse3()
{
    return 0;
}
int i_can_has_ssse3()
{
    return 0;
}
int i_can_has_sse4_a()
{
    return 0;
}
int i_can_has_sse4_1()
{
    return 0;
}
int i_can_has_sse4_2()
{
    return 0;
}
int i_can_has_avx()
{
    return 0;
}

int tessel_auxv32_has_neon(const char* path)
{
    FILE* auxv = std::fopen(path, "rb");
    if (auxv == nullptr)
        return 0;
    uint32_t entry[2];
    int found = 0;
    // Takes one type and value pair at a time; an incomplete pair at the end stops the loop.
    while (std::fread(entry, sizeof(uint32_t), 2, auxv) == 2) {
        if (entry[0] == AT_HWCAP_TYPE && (entry[1] & HWCAP_NEON_BIT) != 0) {
            found = 1;
            break;
        }
    }
    std::fclose(auxv);
    return found;
}

int tessel_cpu_init()
{
    // The position here decides the bit, so the order must match the slot numbering used by the
    // requirement masks.
    static const tessel_probe_fn probes[TESSEL_FEATURE_SLOTS] = {
        i_can_has_generic, i_can_has_altivec, i_can_has_neon,     i_can_has_32,   i_can_has_64,
        i_can_has_3dnow,   i_can_has_abm,     i_can_has_popcount, i_can_has_mmx,  i_can_has_sse,
        i_can_has_sse2,    i_can_has_orc,     i_can_has_norc,     i_can_has_sse3, i_can_has_ssse3,
        i_can_has_sse4_a,  i_can_has_sse4_1,  i_can_has_sse4_2,   i_can_has_avx};
    for (int k = 0; k < TESSEL_FEATURE_SLOTS; k++)
        tessel_cpu[k].store(probes[k], std::memory_order_relaxed);
    return std::fesetround(FE_TONEAREST);
}

uint32_t tessel_get_lvarch()
{
    // Must precede the loop: until it has run, the table holds null pointers.
    tessel_cpu_init();
    uint32_t mask = 0;
    for (int k = 0; k < TESSEL_FEATURE_SLOTS; k++)
        mask += static_cast<uint32_t>(tessel_cpu[k].load(std::memory_order_relaxed)()) << k;
    return mask;
}
