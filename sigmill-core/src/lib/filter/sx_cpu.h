#pragma once
// CPU queries that tell the FIR kernel factory which processor-specific
// kernels it may build. This build answers with constants: only
// has_armv7_a is true.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

class sx_cpu {
  public:
    static bool has_mmx();
    static bool has_sse();
    static bool has_sse2();
    static bool has_3dnow();
    static bool has_3dnowext();
    static bool has_altivec();
    static bool has_armv7_a();
};
