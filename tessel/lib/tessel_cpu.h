#pragma once
// CPU feature probes of the kernel library: nineteen feature slots, slot k
// being bit k of every requirement mask, one probe per slot, and the mask of
// the features the running processor has. Internal to the library.

#include <cstdint>

// Number of feature slots; also the capacity of each kernel's list of
// implementations in a machine record.
#define TESSEL_FEATURE_SLOTS 19

// The probes, in slot order: 1 when the feature is present, 0 when it is not.
int i_can_has_generic();
int i_can_has_altivec();
int i_can_has_neon();
int i_can_has_32();
int i_can_has_64();
int i_can_has_3dnow();
int i_can_has_abm();
int i_can_has_popcount();
int i_can_has_mmx();
int i_can_has_sse();
int i_can_has_sse2();
int i_can_has_orc();
int i_can_has_norc();
int i_can_has_sse3();
int i_can_has_ssse3();
int i_can_has_sse4_a();
int i_can_has_sse4_1();
int i_can_has_sse4_2();
int i_can_has_avx();

// Reads an auxiliary vector of 32-bit words (type, value pairs in host order)
// from path: 1 when an AT_HWCAP entry (type 16) has the NEON bit (0x1000), 0
// when none has or the file cannot be opened. The NEON probe uses it on
// 32-bit ARM with "/proc/self/auxv"; elsewhere NEON is absent.
int tessel_auxv32_has_neon(const char* path);

// Stores the probes into the process-wide probe table, then sets the calling
// thread's rounding mode to round-to-nearest; returns fesetround's result.
int tessel_cpu_init();

// tessel_cpu_init, then runs every probe: the mask of the features present.
uint32_t tessel_get_lvarch();
