#pragma once
// Implementation records of the FIR kernel factory: an implementation's
// name and a maker that returns a new kernel owned by the caller.

#include <sx_fir.h>

#include <vector>

template <class K> struct sx_fir_info {
    typedef K* (*create_t)(const std::vector<typename K::tap_type>& taps);

    const char* name; // static text: "generic" or "armv7_a"
    create_t create;
};

typedef sx_fir_info<sx_fir_ccc> sx_fir_ccc_info;
typedef sx_fir_info<sx_fir_ccf> sx_fir_ccf_info;
typedef sx_fir_info<sx_fir_fcc> sx_fir_fcc_info;
typedef sx_fir_info<sx_fir_fff> sx_fir_fff_info;
typedef sx_fir_info<sx_fir_fsf> sx_fir_fsf_info;
typedef sx_fir_info<sx_fir_scc> sx_fir_scc_info;
