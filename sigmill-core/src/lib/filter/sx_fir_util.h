#pragma once
// Entry point for FIR kernels: each create call returns a new kernel of its
// kind holding the given taps (an empty vector gives a kernel without taps),
// built by the process-wide factory. The caller owns the kernel and deletes
// it through its virtual destructor. The info calls list every
// implementation of a kind with a maker for each.

#include <sx_fir_info.h>

class sx_fir_util {
  public:
    static sx_fir_ccf* create_sx_fir_ccf(const std::vector<float>& taps);
    static sx_fir_fcc* create_sx_fir_fcc(const std::vector<sx_complex>& taps);
    static sx_fir_ccc* create_sx_fir_ccc(const std::vector<sx_complex>& taps);
    static sx_fir_fff* create_sx_fir_fff(const std::vector<float>& taps);
    static sx_fir_scc* create_sx_fir_scc(const std::vector<sx_complex>& taps);
    static sx_fir_fsf* create_sx_fir_fsf(const std::vector<float>& taps);

    static void get_sx_fir_ccf_info(std::vector<sx_fir_ccf_info>* info);
    static void get_sx_fir_fcc_info(std::vector<sx_fir_fcc_info>* info);
    static void get_sx_fir_ccc_info(std::vector<sx_fir_ccc_info>* info);
    static void get_sx_fir_fff_info(std::vector<sx_fir_fff_info>* info);
    static void get_sx_fir_scc_info(std::vector<sx_fir_scc_info>* info);
    static void get_sx_fir_fsf_info(std::vector<sx_fir_fsf_info>* info);
};
